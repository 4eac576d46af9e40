#include "platform/Terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace sarnith::platform {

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

// The signals a DialogueInterrupts turns into a flag, and the flag.
constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
std::atomic<bool> gCatching{false};
std::atomic<int> gCaught{0};
struct sigaction gOldActions[std::size(kCaughtSignals)];

extern "C" void catchInterrupt(int signal)
{
    // The first one is the dialogue's to handle; a second one ends at once,
    // but for a closed pipe, which each later write meets again.
    if (gCaught.load() != 0) {
        if (signal == SIGPIPE)
            return;
        restoreAndRaise(signal);
    }
    gCaught.store(signal);
}

sigset_t caughtSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCaughtSignals)
        sigaddset(&set, signal);
    return set;
}

// Waits until standard input has something to read, or a caught signal has
// arrived (false); the check and the wait are one step, so a signal between
// them is not missed.
bool waitForInput()
{
    const sigset_t caught = caughtSignals();
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &caught, &old);
    int ready = 0;
    while (gCaught.load() == 0) {
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        ready = ::ppoll(&input, 1, nullptr, &old);
        if (ready >= 0 || errno != EINTR)
            break;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return gCaught.load() == 0;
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
    const bool catching = gCatching.load();
    // What a DialogueInterrupts catches, it handles; the rest restores the
    // terminal and ends the program.
    auto restoring = [catching](int signal) {
        return !catching
               || std::find(std::begin(kCaughtSignals), std::end(kCaughtSignals), signal) == std::end(kCaughtSignals);
    };
    using Handler = void (*)(int);
    Handler oldHandlers[std::size(kRestoringSignals)] = {};
    if (terminal) {
        gModeSaved = true;
        for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
            if (restoring(kRestoringSignals[i]))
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
        if (catching && !waitForInput()) {
            ok = false;
            break;
        }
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
            if (restoring(kRestoringSignals[i]))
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

DialogueInterrupts::DialogueInterrupts()
{
    gCaught.store(0);
    gCatching.store(true);
    struct sigaction action {};
    action.sa_handler = catchInterrupt;
    action.sa_mask = caughtSignals();
    // Every other call goes on after the handler; only the wait for an
    // answer stops for it.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i)
        ::sigaction(kCaughtSignals[i], &action, &gOldActions[i]);
}

DialogueInterrupts::~DialogueInterrupts()
{
    for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i)
        ::sigaction(kCaughtSignals[i], &gOldActions[i], nullptr);
    gCatching.store(false);
}

int DialogueInterrupts::signal() const
{
    return gCaught.load();
}

void DialogueInterrupts::endAsInterrupted() const
{
    const int caught = gCaught.load();
    if (caught == 0)
        ::_exit(1);
    std::signal(caught, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, caught);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(caught);
    ::_exit(128 + caught);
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
