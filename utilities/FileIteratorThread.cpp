#include "utilities/FileIteratorThread.h"

#include "utilities/FileIterator.h"

namespace sarnith::utilities {

TFileIteratorThread::TFileIteratorThread(TFileIterator *iterator, bool createSuspended)
    : TThread(createSuspended), FIterator(iterator)
{
    SetFreeOnTerminate(true);
}

void TFileIteratorThread::Execute()
{
    if (FIterator)
        FIterator->Iterate();
}

} // namespace sarnith::utilities
