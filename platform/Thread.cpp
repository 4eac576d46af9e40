#include "platform/Thread.h"

namespace sarnith::platform {

TThread::~TThread()
{
    if (FThread.joinable())
        FThread.join();
}

void TThread::AfterConstruction()
{
    if (!FCreateSuspended)
        Start();
}

void TThread::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    // The worker gets the free flag as a value: a thread that frees itself may
    // be gone before this returns, so nothing here touches the object after
    // the worker exists unless it stays owned by its creator.
    const bool freeOnTerminate = FFreeOnTerminate;
    std::thread worker(&TThread::Run, this, freeOnTerminate);
    if (freeOnTerminate)
        worker.detach();
    else
        FThread = std::move(worker);
}

void TThread::Run(bool freeOnTerminate)
{
    try {
        Execute();
    } catch (...) {
        // An exception ends this run only, never the program.
        FFatalException = std::current_exception();
    }
    if (freeOnTerminate)
        delete this;
}

void TThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

} // namespace sarnith::platform
