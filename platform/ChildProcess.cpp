#include "platform/ChildProcess.h"

#include "platform/IoError.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace sarnith::platform {

ChildProcess::~ChildProcess()
{
    if (running())
        wait();
}

bool ChildProcess::start(const std::string &program, const std::vector<std::string> &arguments,
                         const std::string &outputPath)
{
    if (running() || program.empty() || ::access(program.c_str(), X_OK) != 0)
        return false;
    const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output < 0)
        throwLastError(IoOperation::Create, outputPath);

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output);
    if (failed != 0)
        return false;
    FPid = pid;
    // Through the system call: the C library's header lacks C linkage here.
    FPidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return true;
}

void ChildProcess::reap(int status)
{
    FExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    FPid = -1;
    if (FPidFd >= 0)
        ::close(FPidFd);
    FPidFd = -1;
}

bool ChildProcess::finished()
{
    if (!running())
        return true;
    int status = 0;
    const pid_t got = ::waitpid(FPid, &status, WNOHANG);
    if (got == 0)
        return false;
    if (got == FPid)
        reap(status);
    else
        reap(-1); // already collected elsewhere
    return true;
}

int ChildProcess::wait()
{
    if (running()) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(FPid, &status, 0)) < 0 && errno == EINTR) {
        }
        reap(got == FPid ? status : -1);
    }
    return FExitStatus;
}

} // namespace sarnith::platform
