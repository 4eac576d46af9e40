#pragma once

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

namespace sarnith::platform {

// Past a file size limit a write fails like on a full disk, with an error the
// caller reports and cleans up after, instead of a signal ending the program.
void failWritesPastFileSizeLimit();

// Ends the process as `signal` would have, after a cleanup: its default
// action, unblocked, so that the parent sees the signal and not an exit
// status.
[[noreturn]] void endBySignal(int signal);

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
    struct Masks; // the system's signal sets
    std::unique_ptr<Masks> FMasks;
    std::thread FWaiter;
};

// For a program with an event loop (the windows): while one lives, an
// interrupt (SIGINT), a termination (SIGTERM, also what a parent's death
// sends), a hang-up (SIGHUP) or a quit (SIGQUIT) makes descriptor() readable
// instead of ending the program at once, so that the loop removes what the
// program made and then ends as the signal would have (endAsSignalled). A
// second one ends the program at once. A closed pipe (SIGPIPE) only fails the
// write. One lives at a time; make it before starting any thread.
class EndingSignals {
public:
    EndingSignals();
    ~EndingSignals();
    EndingSignals(const EndingSignals &) = delete;
    EndingSignals &operator=(const EndingSignals &) = delete;

    // Readable once a signal has arrived.
    int descriptor() const;
    // The signal that arrived, 0 while none has.
    int signal() const;
    [[noreturn]] void endAsSignalled() const;
};

} // namespace sarnith::platform
