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

        switch (takeHeld(mode, line, maxLength)) {
        case Held::Nothing:
            break;
        case Held::Answer:
            return Result::Line;
        case Held::TooLongBegun:
            // What else was typed belongs to the refused line.
            terminal.discardTyped();
            return Result::TooLong;
        case Held::TooLongLine:
            return Result::TooLong;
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

    return takeLast(mode, line, maxLength);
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
