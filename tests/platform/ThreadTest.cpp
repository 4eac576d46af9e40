#include "platform/Thread.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <stdexcept>

using sarnith::platform::TThread;
using sarnith::test::Flag;

namespace {

// Records what its run saw: the fields set by its own constructor, which a
// worker started too early would miss.
class Probe : public TThread {
public:
    Probe(bool createSuspended, bool freeOnTerminate, Flag &ran, Flag &freed, bool fail = false)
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
    friend class sarnith::platform::TThread;
    Flag &FRan;
    Flag &FFreed;
    int FReady = 0;
    bool FFail;
};

} // namespace

TEST(Thread, StartsOnlyOnceBuiltAndFreesItselfWhenMarked)
{
    Flag ran, freed;
    TThread::Create<Probe>(false, true, ran, freed);
    EXPECT_TRUE(ran.wait());
    EXPECT_TRUE(freed.wait());
}

TEST(Thread, SuspendedThreadWaitsForStartAndItsCreatorFreesIt)
{
    Flag ran, freed;
    Probe *probe = TThread::Create<Probe>(true, false, ran, freed);
    EXPECT_FALSE(probe->Started());
    probe->Start();
    probe->WaitFor();
    EXPECT_TRUE(ran.raised());
    EXPECT_EQ(probe->seen, 42);
    EXPECT_FALSE(probe->sawFreeFlag);
    EXPECT_FALSE(freed.raised());
    delete probe;
    EXPECT_TRUE(freed.raised());
}

TEST(Thread, AnExceptionEndsTheRunOnly)
{
    Flag ran, freed;
    Probe *kept = TThread::Create<Probe>(false, false, ran, freed, true);
    kept->WaitFor();
    EXPECT_TRUE(kept->FatalException());
    delete kept;

    Flag ran2, freed2;
    TThread::Create<Probe>(false, true, ran2, freed2, true);
    EXPECT_TRUE(freed2.wait());
}
