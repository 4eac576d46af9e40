#include "platform/TerminalMode.h"

#include "platform/Signals.h"
#include "platform/Terminal.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace sarnith::platform {

namespace {

// The terminal's mode before an answer changed it, for the handlers that
// restore it on the way out.
struct termios gSavedMode;
std::atomic<bool> gModeSaved{false};

std::atomic<bool> gStopRequested{false};
std::atomic<bool> gContinued{false};

// The signals a DialogueInterrupts turns into a flag, and the flag.
constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
std::atomic<bool> gCatching{false};
std::atomic<int> gCaught{0};
struct sigaction gOldActions[std::size(kCaughtSignals)];

// Every signal whose default ends the program: whichever arrives while the
// echo is off, the terminal must not be left silent.
constexpr int kEndingSignals[] = {SIGINT,  SIGQUIT,   SIGTERM, SIGHUP, SIGPIPE, SIGALRM,  SIGUSR1,
                                  SIGUSR2, SIGABRT,   SIGSEGV, SIGBUS, SIGFPE,  SIGILL,   SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS, SIGPOLL, SIGSTKFLT};

void restoreSavedMode()
{
    if (gModeSaved.load())
        ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
}

extern "C" void restoreAndEnd(int signal)
{
    restoreSavedMode();
    // The handler was reset on entry (SA_RESETHAND): the signal, raised
    // again or repeated by the faulting instruction, now ends the program.
    ::raise(signal);
}

extern "C" void catchInterrupt(int signal)
{
    // The first one is the dialogue's to handle; a second one ends at once,
    // but for a broken pipe: every later write meets the closed pipe again,
    // and the cleanup must still run.
    if (gCaught.load() != 0) {
        if (signal == SIGPIPE)
            return;
        restoreSavedMode();
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    gCaught.store(signal);
}

extern "C" void noteStop(int)
{
    gStopRequested.store(true);
}

extern "C" void noteContinue(int)
{
    gContinued.store(true);
}

bool caughtByInterrupts(int signal)
{
    return gCatching.load()
           && std::find(std::begin(kCaughtSignals), std::end(kCaughtSignals), signal) != std::end(kCaughtSignals);
}

} // namespace

namespace terminalmode {

sigset_t caughtSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCaughtSignals)
        sigaddset(&set, signal);
    return set;
}

bool catching()
{
    return gCatching.load();
}

int caughtSignal()
{
    return gCaught.load();
}

// The handlers that restore the mode, put where the signal would end the
// program (neither ignored nor handled by someone else), and taken away again.
class EndingHandlers {
public:
    EndingHandlers()
    {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            FInstalled[i] = false;
            if (caughtByInterrupts(kEndingSignals[i]) || ::sigaction(kEndingSignals[i], nullptr, &FOld[i]) != 0
                || FOld[i].sa_handler != SIG_DFL || (FOld[i].sa_flags & SA_SIGINFO))
                continue;
            struct sigaction action {};
            action.sa_handler = restoreAndEnd;
            action.sa_flags = SA_RESETHAND | SA_RESTART;
            FInstalled[i] = ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
        }
    }
    ~EndingHandlers()
    {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            if (FInstalled[i])
                ::sigaction(kEndingSignals[i], &FOld[i], nullptr);
    }

private:
    struct sigaction FOld[std::size(kEndingSignals)];
    bool FInstalled[std::size(kEndingSignals)];
};

AnswerMode::AnswerMode(Kind kind) : FKind(kind)
{
    sigset_t blocked;
    if (gCatching.load())
        blocked = caughtSignals();
    else
        sigemptyset(&blocked);
    struct termios saved {};
    FActive = kind != Kind::Echo && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (FActive) {
        sigaddset(&blocked, SIGTSTP);
        sigaddset(&blocked, SIGCONT);
    }
    ::pthread_sigmask(SIG_BLOCK, &blocked, &FOldMask);
    if (!FActive)
        return;

    gSavedMode = saved;
    gModeSaved.store(true);
    gStopRequested.store(false);
    gContinued.store(false);
    FEnding = std::make_unique<EndingHandlers>();
    struct sigaction note {};
    sigfillset(&note.sa_mask);
    note.sa_handler = noteStop;
    ::sigaction(SIGTSTP, &note, &FOldStop);
    note.sa_handler = noteContinue;
    ::sigaction(SIGCONT, &note, &FOldContinue);
    // A hidden answer flushes what was typed before the prompt, echoed or
    // not; keys typed ahead stay.
    apply(kind == Kind::Hidden ? TCSAFLUSH : TCSANOW);
}

AnswerMode::~AnswerMode()
{
    if (FActive) {
        // What was typed after the answer is the next answer: it stays.
        gModeSaved.store(false);
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedMode);
        ::sigaction(SIGTSTP, &FOldStop, nullptr);
        ::sigaction(SIGCONT, &FOldContinue, nullptr);
        FEnding.reset();
    }
    ::pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
}

void AnswerMode::apply(int when) const
{
    struct termios changed = gSavedMode;
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (FKind == Kind::Key) {
        changed.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        changed.c_cc[VMIN] = 1;
        changed.c_cc[VTIME] = 0;
    } else {
        // The Enter that ends a hidden answer still moves to the next line.
        changed.c_lflag |= ECHONL;
    }
    // In the background this stops the program (SIGTTOU) until it is in the
    // foreground again, and only then changes the mode.
    ::tcsetattr(STDIN_FILENO, when, &changed);
}

bool AnswerMode::stopIfRequested()
{
    if (!FActive || !gStopRequested.exchange(false))
        return false;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
    // Stopped by the stop signal itself, so the shell reports it as Ctrl-Z.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    struct sigaction mine;
    ::sigaction(SIGTSTP, &standard, &mine);
    ::raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    // Continued.
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    ::sigaction(SIGTSTP, &mine, nullptr);
    gContinued.store(false);
    apply(TCSANOW);
    return true;
}

void AnswerMode::reapplyIfContinued()
{
    if (FActive && gContinued.exchange(false))
        apply(TCSANOW);
}

void AnswerMode::discardTyped() const
{
    if (FActive || ::isatty(STDIN_FILENO) == 1)
        ::tcflush(STDIN_FILENO, TCIFLUSH);
}

} // namespace terminalmode

DialogueInterrupts::DialogueInterrupts()
{
    gCaught.store(0);
    gCatching.store(true);
    struct sigaction action {};
    action.sa_handler = catchInterrupt;
    action.sa_mask = terminalmode::caughtSignals();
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
    endBySignal(caught);
}

} // namespace sarnith::platform
