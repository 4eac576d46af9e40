#pragma once

#include "platform/Thread.h"

namespace sarnith::utilities {

class TFileIterator;

// Runs one search of a TFileIterator on a worker thread and frees itself when
// the search ends, also when it ends by an exception (which ends this run
// only). The iterator is not owned: it belongs to its form.
class TFileIteratorThread : public TThread {
public:
    // Unless `createSuspended`, the search starts at once; the object may then
    // be gone by the time this returns.
    static TFileIteratorThread *Create(TFileIterator *iterator, bool createSuspended)
    {
        return TThread::Create<TFileIteratorThread>(iterator, createSuspended);
    }

protected:
    void Execute() override;

private:
    friend class sarnith::TThread;
    TFileIteratorThread(TFileIterator *iterator, bool createSuspended);

    TFileIterator *FIterator;
};

} // namespace sarnith::utilities
