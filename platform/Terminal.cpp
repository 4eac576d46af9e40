#include "platform/Terminal.h"

#include "platform/SecureZero.h"
#include "platform/TerminalMode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sarnith::platform {

bool stdinIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

bool stdoutIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

TerminalSize terminalSize()
{
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return {};
    return {size.ws_row, size.ws_col};
}

bool readHiddenLine(const char *prompt, std::string &line, std::size_t maxLength)
{
    AnswerInput input(AnswerInput::PromptTo::Error);
    const AnswerInput::Result result = input.readLine(prompt, line, true, maxLength);
    return result == AnswerInput::Result::Line || result == AnswerInput::Result::TooLong;
}

AnswerInput::AnswerInput(PromptTo promptTo) : FPromptFd(promptTo == PromptTo::Error ? STDERR_FILENO : STDOUT_FILENO) {}

AnswerInput::~AnswerInput()
{
    FHeldKeys.reset();
    secureZero(FBuffer.data(), FBuffer.size());
}

void AnswerInput::holdKeys()
{
    if (!FHeldKeys)
        FHeldKeys = std::make_unique<terminalmode::AnswerMode>(terminalmode::AnswerMode::Kind::Key);
}

void AnswerInput::releaseKeys()
{
    if (FHeldKeys) {
        FHeldKeys.reset();
        forget(FEnd - FBegin);
    }
}

AnswerInput::Result AnswerInput::readLine(const char *prompt, std::string &line, bool hidden, std::size_t maxLength)
{
    return read(prompt, hidden ? Mode::Hidden : Mode::Echo, line, maxLength);
}

AnswerInput::Result AnswerInput::readKey(const char *prompt, char &key)
{
    std::string one;
    const Result result = read(prompt, Mode::Key, one, 1);
    key = one.empty() ? '\0' : one[0];
    return result;
}

void AnswerInput::writePrompt(const char *prompt) const
{
    const ssize_t shown = ::write(FPromptFd, prompt, std::strlen(prompt));
    (void)shown; // without the prompt the user can still type
}

void AnswerInput::forget(std::size_t count)
{
    secureZero(FBuffer.data() + FBegin, count);
    FBegin += count;
    if (FBegin == FEnd)
        FBegin = FEnd = 0;
}

AnswerInput::Result AnswerInput::read(const char *prompt, Mode mode, std::string &line, std::size_t maxLength)
{
    using terminalmode::AnswerMode;
    line.clear();
    // The longest line the buffer can tell from a longer one.
    maxLength = std::min(maxLength, FBuffer.size() - 1);
    line.reserve(maxLength);

    std::optional<AnswerMode> own;
    if (mode != Mode::Key || !FHeldKeys)
        own.emplace(mode == Mode::Hidden ? AnswerMode::Kind::Hidden
                    : mode == Mode::Key  ? AnswerMode::Kind::Key
                                         : AnswerMode::Kind::Echo);
    AnswerMode &terminal = own ? *own : *FHeldKeys;
    // The prompt comes once the echo is off, so nothing typed after it shows.
    writePrompt(prompt);

    for (;;) {
        if (terminalmode::catching() && terminalmode::caughtSignal() != 0)
            return Result::Interrupted;
        if (terminal.stopIfRequested()) {
            writePrompt(prompt);
            continue;
        }
        terminal.reapplyIfContinued();

        const char *begin = FBuffer.data() + FBegin;
        const std::size_t held = FEnd - FBegin;
        if (mode == Mode::Key && held > 0) {
            line.push_back(*begin);
            forget(1);
            return Result::Line;
        }
        if (const char *end = static_cast<const char *>(std::memchr(begin, '\n', held))) {
            const std::size_t length = static_cast<std::size_t>(end - begin);
            const std::size_t kept = length > 0 && begin[length - 1] == '\r' ? length - 1 : length;
            if (kept > maxLength) {
                line.append(begin, maxLength);
                forget(held);
                return Result::TooLong;
            }
            line.append(begin, kept);
            forget(length + 1);
            return Result::Line;
        }
        if (held > maxLength + 1 || (held > maxLength && begin[held - 1] != '\r')) {
            // Refused here: whatever follows is not read.
            line.append(begin, maxLength);
            forget(held);
            terminal.discardTyped();
            return Result::TooLong;
        }

        // Room for the rest of a line that has begun.
        if (FBegin > 0) {
            std::memmove(FBuffer.data(), begin, held);
            secureZero(FBuffer.data() + held, FEnd - held);
            FBegin = 0;
            FEnd = held;
        }
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        // The signals blocked outside this wait arrive only here, so none is
        // missed between a check above and the wait.
        if (::ppoll(&input, 1, nullptr, &terminal.waitMask()) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const ssize_t n = ::read(STDIN_FILENO, FBuffer.data() + FEnd, FBuffer.size() - FEnd);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        FEnd += static_cast<std::size_t>(n);
    }

    // The end of the input (or a read error): a last line without its line
    // end still counts.
    const std::size_t held = FEnd - FBegin;
    if (held == 0 || mode == Mode::Key) {
        forget(held);
        return Result::EndOfInput;
    }
    const char *begin = FBuffer.data() + FBegin;
    const std::size_t kept = begin[held - 1] == '\r' ? held - 1 : held;
    line.append(begin, std::min(kept, maxLength));
    forget(held);
    return kept > maxLength ? Result::TooLong : Result::Line;
}

void openStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

} // namespace sarnith::platform
