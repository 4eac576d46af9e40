#include "platform/Terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace sarnith {

namespace {

struct termios gSavedMode;
std::atomic<bool> gModeSaved{false};

// Ctrl-C, Ctrl-\, a hang-up or a kill while the echo is off must not leave
// the terminal silent.
constexpr int kRestoringSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

extern "C" void restoreAndRaise(int signal)
{
    if (gModeSaved.load())
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedMode);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

bool stdinIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

namespace {

bool readLine(int promptFd, const char *prompt, std::string &line, bool hidden, std::size_t maxLength)
{
    line.clear();
    line.reserve(maxLength);

    struct termios quiet;
    const bool terminal = hidden && ::tcgetattr(STDIN_FILENO, &gSavedMode) == 0;
    using Handler = void (*)(int);
    Handler oldHandlers[std::size(kRestoringSignals)] = {};
    if (terminal) {
        gModeSaved = true;
        for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
            oldHandlers[i] = std::signal(kRestoringSignals[i], restoreAndRaise);
        quiet = gSavedMode;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // The prompt comes once the echo is off, so nothing typed after it shows.
    const ssize_t shown = ::write(promptFd, prompt, std::strlen(prompt));
    (void)shown; // without the prompt the user can still type

    bool ok = true;
    for (;;) {
        char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = !line.empty();
            break;
        }
        if (c == '\n')
            break;
        if (line.size() < maxLength)
            line.push_back(c);
        c = 0;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    if (terminal) {
        // What was typed after the line is the next answer: it stays.
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedMode);
        gModeSaved = false;
        for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
            std::signal(kRestoringSignals[i], oldHandlers[i]);
    }
    return ok;
}

} // namespace

bool readHiddenLine(const char *prompt, std::string &line, std::size_t maxLength)
{
    return readLine(STDERR_FILENO, prompt, line, true, maxLength);
}

bool readAnswer(const char *prompt, std::string &line, bool hidden, std::size_t maxLength)
{
    return readLine(STDOUT_FILENO, prompt, line, hidden, maxLength);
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

} // namespace sarnith
