#pragma once

#include <string>
#include <vector>

namespace sarnith::platform {

// A program started directly, without a shell: its arguments reach it as
// given, whatever characters they hold. It inherits the environment, the
// current directory and standard input and error, and no other descriptor.
class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts `program` with `arguments` (the program's own name comes first
    // by itself), its standard output going to `outputPath`, which is
    // created or emptied first. False, with nothing created, when the program
    // cannot be run; IoError when the output file cannot be made.
    bool start(const std::string &program, const std::vector<std::string> &arguments, const std::string &outputPath);

    bool running() const { return FPid > 0; }
    // A descriptor that becomes readable when the child has ended, for an
    // event loop to watch; -1 when the system has none (then poll finished()).
    int endNotifier() const { return FPidFd; }
    // Collects the child if it has ended; true when it is no longer running.
    bool finished();
    // Waits for the end and returns the exit status (-1 when killed).
    int wait();

private:
    void reap(int status);

    int FPid = -1;
    int FPidFd = -1;
    int FExitStatus = -1;
};

} // namespace sarnith::platform
