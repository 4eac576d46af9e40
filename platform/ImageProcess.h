#pragma once

#include <span>
#include <string>
#include <vector>

namespace sarnith::platform {

// A program that travels inside this one as an image in memory, run as a
// child process from an anonymous file: nothing is written to disk, so it
// starts from a read-only medium and leaves nothing behind.
//
// The child says on a pipe that it is up: until then its standard error goes
// to this process, which keeps it, and a child that ends before it has said
// so (its libraries missing, no screen to draw on) has started nothing, so
// the caller can do the work another way. Once up, the child writes to this
// process's standard error itself and the caller waits for its end.
class ImageProcess {
public:
    ImageProcess() = default;
    // A child still running is waited for.
    ~ImageProcess();
    ImageProcess(const ImageProcess &) = delete;
    ImageProcess &operator=(const ImageProcess &) = delete;

    // Starts `image` (an executable of this platform) named `name`, with
    // `arguments` after its name, the environment of this process and
    // `readyVariable` naming where it reports. The child inherits what this
    // process inherited (descriptors without close-on-exec included), gets no
    // core file and a SIGTERM when this process ends. False, with nothing
    // started, when the system cannot run it.
    bool start(std::span<const unsigned char> image, const std::string &name, const std::vector<std::string> &arguments,
               const std::string &readyVariable);

    // Waits until the child says it is up (true) or ends first (false; it is
    // collected then and exitStatus() tells how). `timeoutSeconds` caps the
    // wait: a child that has said nothing by then is killed, and false too.
    bool waitUntilUp(int timeoutSeconds);

    // What the child wrote on its standard error before it was up (at most
    // 64 KiB of it).
    const std::string &startMessages() const { return FMessages; }

    // Waits for the end; the exit status, or 128 + the signal's number for a
    // child that a signal ended (as a shell reports it).
    int wait();
    int exitStatus() const { return FExitStatus; }

private:
    void closePipes();

    int FPid = -1;
    int FReady = -1;
    int FStderr = -1;
    int FExitStatus = -1;
    std::string FMessages;
};

// For the child: where it reports to the parent that started it.
struct StartReport {
    int ready = -1;        // the ready pipe
    int parentStderr = -1; // the parent's own standard error
    bool expected() const { return ready >= 0; }
};

// For the child: the report named by `readyVariable` in the environment,
// taken out of the environment so that no program it starts sees it; an
// empty report when the variable is absent, that is, when the program was
// not started by an ImageProcess. Call before starting any thread.
StartReport takeStartReport(const std::string &readyVariable);

// For the child: says "up" on the ready pipe and gives standard error back
// to the parent's own. Nothing happens for an empty report, or a second time.
void sayUp(StartReport &report);

// For the child until it is up: an abort (a library's fatal error at start)
// ends the process with `status` instead of a signal and a core file.
void exitOnAbort(int status);

} // namespace sarnith::platform
