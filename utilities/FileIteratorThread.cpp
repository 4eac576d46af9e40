#include "utilities/FileIteratorThread.h"

#include "utilities/FileIterator.h"

namespace sarnith::utilities {

TFileIteratorThread::TFileIteratorThread(TFileIterator *iterator, bool createSuspended, std::atomic<int> *running)
    : platform::TThread(createSuspended), FIterator(iterator), FRunning(running)
{
    SetFreeOnTerminate(true);
    if (FRunning)
        FRunning->fetch_add(1, std::memory_order_relaxed);
}

void TFileIteratorThread::Execute()
{
    // The count goes down however the run ends, and last.
    struct CountDown {
        std::atomic<int> *running;
        ~CountDown()
        {
            if (running)
                running->fetch_sub(1, std::memory_order_release);
        }
    } countDown{FRunning};
    if (FIterator)
        FIterator->Iterate();
}

} // namespace sarnith::utilities
