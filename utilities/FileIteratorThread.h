#pragma once

#include "platform/Thread.h"

#include <atomic>

namespace sarnith::utilities {

class TFileIterator;

// Runs one search of a TFileIterator on a worker thread and frees itself when
// the search ends, also when it ends by an exception (which ends this run
// only). The iterator is not owned: it belongs to its form.
//
// An owner that must outlive its workers passes a counter: it goes up when
// the thread is made and down as the worker's very last touch of anything
// outside its own thread object, after Iterate has returned or was refused.
// Nothing the owner holds is used once the count is back where it was.
class TFileIteratorThread : public platform::TThread {
public:
    // Unless `createSuspended`, the search starts at once; the object may then
    // be gone by the time this returns.
    static TFileIteratorThread *Create(TFileIterator *iterator, bool createSuspended,
                                       std::atomic<int> *running = nullptr)
    {
        return platform::TThread::Create<TFileIteratorThread>(iterator, createSuspended, running);
    }

protected:
    void Execute() override;

private:
    friend class sarnith::platform::TThread;
    TFileIteratorThread(TFileIterator *iterator, bool createSuspended, std::atomic<int> *running);

    TFileIterator *FIterator;
    std::atomic<int> *FRunning;
};

} // namespace sarnith::utilities
