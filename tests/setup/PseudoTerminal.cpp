#include "PseudoTerminal.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace sarnith::test {

namespace {
constexpr auto kPatience = std::chrono::seconds(20);
}

PseudoTerminal::PseudoTerminal(const std::vector<std::string> &argv, const std::filesystem::path &directory,
                               const std::vector<std::string> &environment, int rows, int columns)
{
    // Everything the child needs is made before the fork.
    std::vector<std::string> variables;
    for (char **v = environ; *v; ++v) {
        const std::string entry = *v;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = name == "LC_ALL";
        for (const std::string &change : environment)
            changed = changed || change == "-" + name || change.compare(0, name.size() + 1, name + "=") == 0;
        if (!changed)
            variables.push_back(entry);
    }
    variables.emplace_back("LC_ALL=C.UTF-8");
    for (const std::string &change : environment)
        if (change.front() != '-')
            variables.push_back(change);
    std::vector<char *> envp, args;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = argv;
    for (std::string &word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    const std::string where = directory.string();

    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    const pid_t pid = ::forkpty(&FMaster, nullptr, nullptr, &size);
    if (pid == 0) {
        // The session leader, as the shell: a quitting program dumps no core
        // into the test's folders.
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (::chdir(where.c_str()) != 0)
            ::_exit(127);
        const pid_t job = ::fork();
        if (job == 0) {
            // A job of its own in the foreground: a stop stops it, as it
            // would not in a group without a shell to continue it.
            ::setpgid(0, 0);
            sigset_t quiet, old;
            sigemptyset(&quiet);
            sigaddset(&quiet, SIGTTOU);
            ::sigprocmask(SIG_BLOCK, &quiet, &old);
            ::tcsetpgrp(STDIN_FILENO, ::getpid());
            ::sigprocmask(SIG_SETMASK, &old, nullptr);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        int status = 0;
        while (job > 0 && ::waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        if (job < 0 || !WIFSIGNALED(status))
            ::_exit(job < 0 ? 127 : WEXITSTATUS(status));
        // Ends as the program did, for the test to see.
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
        ::_exit(128 + WTERMSIG(status));
    }
    FPid = pid;
}

PseudoTerminal::~PseudoTerminal()
{
    if (FPid > 0) {
        const int job = program();
        if (job > 0 && job != FPid)
            ::killpg(job, SIGKILL);
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
    if (FMaster >= 0)
        ::close(FMaster);
}

PseudoTerminal::Read PseudoTerminal::readSome(int milliseconds)
{
    struct pollfd watched = {FMaster, POLLIN, 0};
    const int ready = ::poll(&watched, 1, milliseconds);
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return Read::Nothing;
    char buffer[4096];
    const ssize_t n = ready > 0 ? ::read(FMaster, buffer, sizeof buffer) : -1;
    if (n <= 0) // EIO: the program and its terminal are gone
        return Read::Closed;
    FTranscript.append(buffer, static_cast<std::size_t>(n));
    return Read::Some;
}

bool PseudoTerminal::waitFor(const std::string &text)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        const std::size_t at = FTranscript.find(text, FFound);
        if (at != std::string::npos) {
            FFound = at + text.size();
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || readSome(static_cast<int>(left.count())) == Read::Closed)
            return false;
    }
}

void PseudoTerminal::type(const std::string &keys)
{
    const ssize_t written = ::write(FMaster, keys.data(), keys.size());
    (void)written;
}

bool PseudoTerminal::echoing() const
{
    struct termios mode {};
    return ::tcgetattr(FMaster, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

int PseudoTerminal::program() const
{
    return ::tcgetpgrp(FMaster);
}

template <typename Condition>
bool PseudoTerminal::waitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // What the program shows meanwhile is kept, and it never waits on a full terminal.
        readSome(10);
    }
    return true;
}

bool PseudoTerminal::waitForEcho(bool on)
{
    return waitUntil([&] { return echoing() == on; });
}

void PseudoTerminal::setEchoing(bool on)
{
    struct termios mode {};
    if (::tcgetattr(FMaster, &mode) != 0)
        return;
    if (on)
        mode.c_lflag |= ECHO;
    else
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(FMaster, TCSANOW, &mode);
}

void PseudoTerminal::signal(int signal)
{
    const int job = program();
    if (job > 0 && job != FPid)
        ::killpg(job, signal);
}

bool PseudoTerminal::waitForStopped(bool stopped)
{
    const int job = program();
    if (job <= 0 || job == FPid)
        return false;
    const std::string stat = "/proc/" + std::to_string(job) + "/stat";
    return waitUntil([&] {
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        // "PID (NAME) STATE ...": the name may hold anything but ends at the last ')'.
        const std::size_t close = line.rfind(')');
        const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
        return (state == 'T') == stopped;
    });
}

int PseudoTerminal::wait()
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline && readSome(100) != Read::Closed) {
    }
    if (FPid > 0) {
        int status = 0;
        for (;;) {
            const pid_t got = ::waitpid(FPid, &status, WNOHANG);
            if (got == FPid)
                break;
            if (got < 0 || std::chrono::steady_clock::now() >= deadline) {
                ::kill(FPid, SIGKILL);
                ::waitpid(FPid, &status, 0);
                break;
            }
            readSome(100);
        }
        FPid = -1;
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }
    return FStatus;
}

} // namespace sarnith::test
