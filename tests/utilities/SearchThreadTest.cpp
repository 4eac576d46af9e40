#include "support/Gate.h"
#include "support/TestSupport.h"
#include "utilities/FileIterator.h"
#include "utilities/FileIteratorThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace sarnith::utilities;
using sarnith::platform::TComponent;
using sarnith::test::Flag;
using sarnith::test::Gate;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// What the worker's handlers did; the worker waits at the gate inside its
// first report until the test opens it.
struct Worker {
    Gate gate;
    Flag terminated;
    bool idleAtTerminate = true; // written before `terminated` is raised
    std::mutex mutex;
    std::vector<std::string> added;

    std::size_t addedCount()
    {
        std::lock_guard lock(mutex);
        return added.size();
    }
};

// A folder of many files, so that a stopped search has much left to report.
struct Folder {
    ScratchDir dir{"search"};
    Folder()
    {
        for (int i = 0; i < 100; ++i)
            writeFile(dir / ("f" + std::to_string(i) + ".cab"), "f");
    }
};

void connect(TFileIterator &it, Worker &w, bool throwInside = false)
{
    it.OnAddFile = [&w, throwInside](TComponent *, const std::string &name, const TFileInfo &) {
        std::unique_lock lock(w.mutex);
        w.added.push_back(name);
        if (w.added.size() > 1)
            return;
        lock.unlock();
        w.gate.pass();
        if (throwInside)
            throw std::runtime_error("handler failed");
    };
    it.OnTerminate = [&w](TComponent *sender) {
        w.idleAtTerminate = static_cast<TFileIterator *>(sender)->Idle();
        w.terminated.raise();
    };
}

// Polls the one shared state as an owner does, until the search is idle.
bool waitForIdle(TFileIterator &it)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!it.Idle()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(SearchThread, ARunningSearchRefusesChangesAndASecondStartThenStops)
{
    Folder folder;
    TFileIterator it;
    it.SetRootFolder(folder.dir.path().string());
    Worker w;
    connect(it, w);
    TFileIteratorThread::Create(&it, false);
    ASSERT_TRUE(w.gate.waitArrived());

    EXPECT_FALSE(it.Idle());
    for (int attempt = 0; attempt < 2; ++attempt) { // while running, then while stopping
        try {
            it.Iterate();
            ADD_FAILURE() << "a second search started";
        } catch (const EFileIteratorError &e) {
            EXPECT_STREQ(e.what(), "Iterator is not available at the moment. Please call later, but do call");
        }
        try {
            it.SetRootFolder("/elsewhere");
            ADD_FAILURE() << "the root folder changed during a search";
        } catch (const EFileIteratorError &e) {
            EXPECT_STREQ(e.what(), "Cannot change options on fly. Try later");
        }
        EXPECT_THROW(it.SetOptions({fiPath}), EFileIteratorError);
        it.Stop();
    }
    EXPECT_EQ(it.RootFolder(), folder.dir.path().string());
    EXPECT_EQ(it.Options(), (TFileIteratorOptions{fiPath, fiDetails, fiRecurseFolders}));
    // Loading from a form resource is always accepted.
    it.BeginLoading();
    it.SetOptions({fiPath, fiRecurseFolders});
    it.EndLoading();
    EXPECT_EQ(it.Options(), (TFileIteratorOptions{fiPath, fiRecurseFolders}));

    w.gate.release();
    ASSERT_TRUE(w.terminated.wait());
    ASSERT_TRUE(waitForIdle(it));
    EXPECT_FALSE(w.idleAtTerminate);
    EXPECT_EQ(w.addedCount(), 1u) << "reports followed the stop";
    it.SetRootFolder("/elsewhere");
    EXPECT_EQ(it.RootFolder(), "/elsewhere");
}

TEST(SearchThread, AHandlersExceptionEndsTheWalkAfterTheTerminateEvent)
{
    Folder folder;
    TFileIterator it;
    it.SetRootFolder(folder.dir.path().string());
    Worker w;
    connect(it, w, true);
    w.gate.release(); // the handler throws at once
    try {
        it.Iterate();
        ADD_FAILURE() << "the handler's exception was lost";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "handler failed");
    }
    EXPECT_TRUE(w.terminated.raised());
    EXPECT_FALSE(w.idleAtTerminate);
    EXPECT_TRUE(it.Idle());
    EXPECT_EQ(w.addedCount(), 1u);

    // On a worker the exception ends that run only; the component is free again.
    Worker w2;
    connect(it, w2, true);
    TFileIteratorThread::Create(&it, false);
    ASSERT_TRUE(w2.gate.waitArrived());
    w2.gate.release();
    ASSERT_TRUE(w2.terminated.wait());
    ASSERT_TRUE(waitForIdle(it));
    EXPECT_EQ(w2.addedCount(), 1u);
}

TEST(SearchThread, AFailingTerminateHandlerStillLeavesTheSearchIdle)
{
    Folder folder;
    TFileIterator it;
    it.SetRootFolder(folder.dir.path().string());
    it.OnAddFile = [](TComponent *, const std::string &, const TFileInfo &) {};
    it.OnTerminate = [](TComponent *) { throw std::runtime_error("terminate failed"); };
    EXPECT_THROW(it.Iterate(), std::runtime_error);
    EXPECT_TRUE(it.Idle());
}

TEST(SearchThread, ASuspendedSearchWaitsForItsStart)
{
    Folder folder;
    TFileIterator it;
    it.SetRootFolder(folder.dir.path().string());
    Worker w;
    connect(it, w);
    w.gate.release();
    TFileIteratorThread *thread = TFileIteratorThread::Create(&it, true);
    EXPECT_TRUE(it.Idle());
    EXPECT_FALSE(thread->Started());
    thread->Start();
    ASSERT_TRUE(w.terminated.wait());
    ASSERT_TRUE(waitForIdle(it));
    EXPECT_EQ(w.addedCount(), 100u);
}
