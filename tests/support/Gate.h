#pragma once

// Meeting points between a test and the worker threads it starts: the test
// waits for a condition, never for a time (20 seconds at the most, then the
// wait reports failure).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sarnith::test {

// A flag one thread raises and another waits for.
class Flag {
public:
    void raise()
    {
        std::lock_guard lock(FMutex);
        FRaised = true;
        FChanged.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [this] { return FRaised; });
    }
    bool raised()
    {
        std::lock_guard lock(FMutex);
        return FRaised;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FRaised = false;
};

// A point where workers wait until the test opens it; the test can wait
// until one has arrived.
class Gate {
public:
    void pass()
    {
        FArrived.raise();
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FOpen; });
    }
    void release()
    {
        std::lock_guard lock(FMutex);
        FOpen = true;
        FChanged.notify_all();
    }
    bool waitArrived() { return FArrived.wait(); }

private:
    Flag FArrived;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FOpen = false;
};

} // namespace sarnith::test
