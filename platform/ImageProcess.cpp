#include "platform/ImageProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace sarnith::platform {

namespace {

// The child finds the write end of the ready pipe and the parent's own
// standard error (which it takes back once it is up) above the descriptors it
// inherits for other purposes, so that none of those is taken.
constexpr int kFirstReportDescriptor = 10;
constexpr char kUp = 'U';
constexpr std::size_t kMessagesKept = 64 * 1024;

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

// An anonymous file holding the image, sealed against change. Systems that
// ask for it get the executable flag; older ones refuse the flag, and take
// the file without it.
int imageFile(std::span<const unsigned char> image, const std::string &name)
{
    int fd = static_cast<int>(::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC));
    if (fd < 0 && errno == EINVAL)
        fd = static_cast<int>(::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd < 0)
        return -1;
    const unsigned char *next = image.data();
    std::size_t left = image.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, next, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        next += n;
        left -= static_cast<std::size_t>(n);
    }
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}

volatile std::sig_atomic_t gAbortStatus = 1;

extern "C" void exitInsteadOfAbort(int)
{
    ::_exit(gAbortStatus);
}

int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

long long nowMilliseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

ImageProcess::~ImageProcess()
{
    if (FPid > 0)
        wait();
    closePipes();
}

void ImageProcess::closePipes()
{
    if (FReady >= 0)
        ::close(FReady);
    if (FStderr >= 0)
        ::close(FStderr);
    FReady = FStderr = -1;
}

bool ImageProcess::start(std::span<const unsigned char> image, const std::string &name,
                         const std::vector<std::string> &arguments, const std::string &readyVariable)
{
    if (FPid > 0 || image.empty())
        return false;
    const int program = imageFile(image, name);
    if (program < 0)
        return false;
    int ready[2], messages[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        ::close(program);
        return false;
    }
    if (::pipe2(messages, O_CLOEXEC) != 0) {
        ::close(program);
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    // The numbers the child will know them by; inherited only by the child.
    const int readyReport = ::fcntl(ready[1], F_DUPFD_CLOEXEC, kFirstReportDescriptor);
    const int parentStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, kFirstReportDescriptor);
    ::close(ready[1]);
    auto closeAll = [&] {
        for (int fd : {program, ready[0], messages[0], messages[1], readyReport, parentStderr})
            if (fd >= 0)
                ::close(fd);
    };
    if (readyReport < 0 || parentStderr < 0) {
        closeAll();
        return false;
    }

    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a child.
    std::vector<std::string> words;
    words.push_back(name);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string prefix = readyVariable + "=";
    std::string readyEntry = prefix + std::to_string(readyReport) + "," + std::to_string(parentStderr);
    std::vector<char *> envp;
    for (char **entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            envp.push_back(*entry);
    envp.push_back(readyEntry.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        // The two reports stay open across the exec; every other descriptor
        // of this process closes, and what it inherited passes on as it was.
        if (::fcntl(readyReport, F_SETFD, 0) != 0 || ::fcntl(parentStderr, F_SETFD, 0) != 0
            || ::dup2(messages[1], STDERR_FILENO) < 0)
            ::_exit(127);
        ::fexecve(program, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(program);
    ::close(readyReport);
    ::close(parentStderr);
    ::close(messages[1]);
    if (pid < 0) {
        ::close(ready[0]);
        ::close(messages[0]);
        return false;
    }
    FPid = pid;
    FReady = ready[0];
    FStderr = messages[0];
    FMessages.clear();
    FExitStatus = -1;
    return true;
}

bool ImageProcess::waitUntilUp(int timeoutSeconds)
{
    if (FPid <= 0)
        return false;
    const long long deadline = nowMilliseconds() + static_cast<long long>(timeoutSeconds) * 1000;
    bool up = false;
    while (FReady >= 0) {
        struct pollfd watched[2] = {{FReady, POLLIN, 0}, {FStderr, POLLIN, 0}};
        const long long left = deadline - nowMilliseconds();
        if (left <= 0)
            break;
        const int n = ::poll(watched, FStderr >= 0 ? 2 : 1, static_cast<int>(left));
        if (n < 0 && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        if (FStderr >= 0 && watched[1].revents != 0) {
            char buffer[4096];
            const ssize_t got = ::read(FStderr, buffer, sizeof buffer);
            if (got > 0) {
                const std::size_t room = kMessagesKept - std::min(kMessagesKept, FMessages.size());
                FMessages.append(buffer, std::min(room, static_cast<std::size_t>(got)));
            } else if (got == 0 || errno != EINTR) {
                ::close(FStderr);
                FStderr = -1;
            }
        }
        if (watched[0].revents != 0) {
            char said = 0;
            const ssize_t got = ::read(FReady, &said, 1);
            if (got < 0 && errno == EINTR)
                continue;
            up = got == 1 && said == kUp;
            break;
        }
    }
    if (up) {
        closePipes();
        return true;
    }
    // Silent past the deadline, or ended without a word: nothing of its work
    // has begun, and it must not begin behind the caller's back.
    ::kill(FPid, SIGKILL);
    wait();
    closePipes();
    return false;
}

int ImageProcess::wait()
{
    if (FPid > 0) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(FPid, &status, 0)) < 0 && errno == EINTR) {
        }
        FExitStatus = got == FPid ? statusOf(status) : -1;
        FPid = -1;
    }
    return FExitStatus;
}

StartReport takeStartReport(const std::string &readyVariable)
{
    StartReport report;
    const char *value = std::getenv(readyVariable.c_str());
    if (!value)
        return report;
    int ready = -1, parentStderr = -1;
    char end = 0;
    const bool parsed = std::sscanf(value, "%d,%d%c", &ready, &parentStderr, &end) == 2;
    ::unsetenv(readyVariable.c_str());
    struct stat readyInfo {
    }, stderrInfo{};
    if (!parsed || ready < kFirstReportDescriptor || parentStderr < kFirstReportDescriptor
        || ::fstat(ready, &readyInfo) != 0 || !S_ISFIFO(readyInfo.st_mode) || ::fstat(parentStderr, &stderrInfo) != 0)
        return report;
    // Neither belongs to a program the child starts in turn.
    ::fcntl(ready, F_SETFD, FD_CLOEXEC);
    ::fcntl(parentStderr, F_SETFD, FD_CLOEXEC);
    report.ready = ready;
    report.parentStderr = parentStderr;
    return report;
}

void sayUp(StartReport &report)
{
    if (report.ready < 0)
        return;
    std::signal(SIGABRT, SIG_DFL);
    ::dup2(report.parentStderr, STDERR_FILENO);
    ::close(report.parentStderr);
    const char up = kUp;
    while (::write(report.ready, &up, 1) < 0 && errno == EINTR) {
    }
    ::close(report.ready);
    report = StartReport();
}

void exitOnAbort(int status)
{
    gAbortStatus = status;
    struct sigaction action {};
    action.sa_handler = exitInsteadOfAbort;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGABRT, &action, nullptr);
}

} // namespace sarnith::platform
