#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using sarnith::TThread;

namespace {

// A flag a test waits on, set by the worker.
struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;

    void raise()
    {
        std::lock_guard lock(mutex);
        set = true;
        changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return set; });
    }
};

// Records what its run saw: the fields set by its own constructor, which a
// worker started too early would miss.
class Probe : public TThread {
public:
    Probe(bool createSuspended, bool freeOnTerminate, Signal &ran, Signal &freed, bool fail = false)
        : TThread(createSuspended), FRan(ran), FFreed(freed), FFail(fail)
    {
        SetFreeOnTerminate(freeOnTerminate);
        FReady = 42;
    }
    ~Probe() override { FFreed.raise(); }
    int seen = 0;
    bool sawFreeFlag = false;

protected:
    void Execute() override
    {
        seen = FReady;
        sawFreeFlag = FreeOnTerminate();
        FRan.raise();
        if (FFail)
            throw std::runtime_error("run failed");
    }

private:
    friend class sarnith::TThread;
    Signal &FRan;
    Signal &FFreed;
    int FReady = 0;
    bool FFail;
};

} // namespace

TEST(Thread, StartsOnlyOnceBuiltAndFreesItselfWhenMarked)
{
    Signal ran, freed;
    TThread::Create<Probe>(false, true, ran, freed);
    EXPECT_TRUE(ran.wait());
    EXPECT_TRUE(freed.wait());
}

TEST(Thread, SuspendedThreadWaitsForStartAndItsCreatorFreesIt)
{
    Signal ran, freed;
    Probe *probe = TThread::Create<Probe>(true, false, ran, freed);
    EXPECT_FALSE(probe->Started());
    probe->Start();
    probe->WaitFor();
    EXPECT_TRUE(ran.set);
    EXPECT_EQ(probe->seen, 42);
    EXPECT_FALSE(probe->sawFreeFlag);
    EXPECT_FALSE(freed.set);
    delete probe;
    EXPECT_TRUE(freed.set);
}

TEST(Thread, AnExceptionEndsTheRunOnly)
{
    Signal ran, freed;
    Probe *kept = TThread::Create<Probe>(false, false, ran, freed, true);
    kept->WaitFor();
    EXPECT_TRUE(kept->FatalException());
    delete kept;

    Signal ran2, freed2;
    TThread::Create<Probe>(false, true, ran2, freed2, true);
    EXPECT_TRUE(freed2.wait());
}
