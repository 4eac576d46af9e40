#pragma once

#include <atomic>
#include <csignal>
#include <thread>

namespace sarnith::platform {

// Past a file size limit a write fails like on a full disk, with an error the
// caller reports and cleans up after, instead of a signal ending the program.
void failWritesPastFileSizeLimit();

// Turns an interrupt (SIGINT, SIGTERM, SIGHUP) into a flag the program checks,
// so that it can remove what it has half written before it ends. Make it
// before starting any thread: the threads started while it lives inherit the
// blocked signals, and one thread of its own waits for them.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;

    bool interrupted() const { return FSignal.load() != 0; }
    // After the cleanup: ends the process as the signal would have.
    [[noreturn]] void endAsInterrupted();

private:
    std::atomic<int> FSignal{0};
    std::atomic<bool> FStopping{false};
    sigset_t FSignals;
    sigset_t FOldMask;
    std::thread FWaiter;
};

} // namespace sarnith::platform
