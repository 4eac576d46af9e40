/*
 * Flushes and renames finished files on a worker thread, one batch at a time. hand() stores a
 * batch under the lock and starts or wakes the thread; run() takes it out, works on it unlocked,
 * then records how far it got. stop() joins the thread, collects what was not renamed and resets
 * the state, so that a later hand() can start afresh.
 */
#include "package/InstallReplacer.h"

#include "platform/IoError.h"

#include <cerrno>
#include <map>
#include <utility>

namespace sarnith::package {

InstallReplacer::~InstallReplacer()
{
    stop();
}

bool InstallReplacer::busy()
{
    std::lock_guard lock(FLock);
    return FBusy;
}

bool InstallReplacer::failed()
{
    std::lock_guard lock(FLock);
    return FError != 0;
}

void InstallReplacer::hand(std::vector<Item> batch)
{
    std::lock_guard lock(FLock);
    FBatch = std::move(batch);
    FDone = 0;
    FBusy = true;
    if (!FThread.joinable())
        FThread = std::thread([this] { run(); });
    else
        FChanged.notify_one();
}

InstallReplacer::Stopped InstallReplacer::stop()
{
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FChanged.notify_one();
    if (FThread.joinable())
        FThread.join();
    std::lock_guard lock(FLock);
    Stopped stopped;
    stopped.error = std::exchange(FError, 0);
    // Whatever the thread did not rename (it ended between batches, so
    // that is only what a failure left).
    for (std::size_t i = FDone; i < FBatch.size(); ++i)
        stopped.rest.push_back(std::move(FBatch[i]));
    FBatch.clear();
    FDone = 0;
    FBusy = false;
    FStop = false;
    return stopped;
}

void InstallReplacer::run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        // After a failure the thread takes no further batch and waits here for stop(), which
        // clears the error.
        FChanged.wait(lock, [this] { return FStop || (FBusy && FError == 0); });
        // A batch handed over is done before the thread ends.
        if (FBusy && FError == 0) {
            std::vector<Item> batch = std::move(FBatch);
            lock.unlock();
            std::size_t done = 0;
            int error = 0;
            replace(batch, done, error);
            lock.lock();
            // The items go back so that stop() can return those from FDone on.
            FBatch = std::move(batch);
            FDone = done;
            FError = error;
            FBusy = false;
            if (error == 0) {
                FBatch.clear();
                FDone = 0;
            }
        }
        if (FStop)
            return;
    }
}

// Outside the lock: flushes each filesystem of the batch once, then renames.
void InstallReplacer::replace(std::vector<Item> &batch, std::size_t &done, int &error)
{
    try {
        std::map<std::uint64_t, const platform::Directory *> devices;
        for (const Item &item : batch)
            devices.try_emplace(item.identity.device, item.directory.get());
        // One directory per device is enough. If a sync throws, `done` is still 0 and the whole
        // batch is handed back.
        for (const auto &[device, directory] : devices)
            directory->syncFileSystem();
        for (; done < batch.size(); ++done) {
            const Item &item = batch[done];
            item.directory->rename(item.hidden, item.name);
            // Written without FLock, but before run() clears FBusy under it, so a caller that sees
            // busy() return false sees these marks too.
            FPlaced[item.index] = 1;
        }
    } catch (const platform::IoError &e) {
        error = e.code() != 0 ? e.code() : EIO;
    } catch (...) {
        // An exception leaving the thread function would end the program, so every other one
        // becomes an error code too.
        error = ENOMEM;
    }
}

} // namespace sarnith::package
