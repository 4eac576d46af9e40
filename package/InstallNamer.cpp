#include "package/InstallNamer.h"

#include "cabinet/EntryFile.h"
#include "platform/IoError.h"

#include <cerrno>

#include <utility>

namespace sarnith::package {

int FileFinish::apply(int fd) noexcept
{
    if (!pending)
        return 0;
    try {
        cabinet::CabinetEntry entry;
        entry.size = size;
        entry.attributes = attributes;
        cabinet::finishEntryFile(fd, entry, timed ? &seconds : nullptr, std::span<const std::uint8_t>(head, headSize),
                                 std::string());
    } catch (const cabinet::CabinetError &e) {
        return e.systemCode() != 0 ? e.systemCode() : EIO;
    } catch (...) {
        return ENOMEM;
    }
    pending = false;
    return 0;
}

InstallNamer::~InstallNamer()
{
    stop();
}

void InstallNamer::add(Item item)
{
    std::unique_lock lock(FLock);
    if (FWaiting.size() > kWake) {
        // The thread is behind: the file is finished here, so that the
        // work goes to whichever thread has room for it. A failure is met
        // again, and reported, where the file is named.
        lock.unlock();
        (void)item.finish.apply(item.file.handle());
        lock.lock();
    }
    // Full: the thread is behind (or has no core), and this one names the
    // oldest files itself rather than wait. A failure stops the naming; the
    // caller hears of it after this file.
    while (FWaiting.size() >= kHeld && !FFailed)
        nameOne(lock);
    FWaiting.push_back(std::move(item));
    if (FWaiting.size() < kWake)
        return;
    if (!FThread.joinable())
        FThread = std::thread([this] { run(); });
    else
        FWork.notify_one();
}

std::vector<InstallNamer::Item> InstallNamer::takeReturned()
{
    std::lock_guard lock(FLock);
    return std::exchange(FReturned, {});
}

std::vector<InstallNamer::Item> InstallNamer::stop()
{
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWork.notify_one();
    if (FThread.joinable())
        FThread.join();
    std::lock_guard lock(FLock);
    std::vector<Item> rest = std::exchange(FReturned, {});
    for (Item &item : FWaiting)
        rest.push_back(std::move(item));
    FWaiting.clear();
    FStop = false;
    FFailed = false;
    return rest;
}

void InstallNamer::run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FWork.wait(lock, [this] { return FStop || (!FFailed && FWaiting.size() >= kWake); });
        while (!FStop && !FFailed && FWaiting.size() > kLag)
            nameOne(lock);
        if (FStop)
            return;
    }
}

void InstallNamer::nameOne(std::unique_lock<std::mutex> &lock)
{
    Item item = std::move(FWaiting.front());
    FWaiting.pop_front();
    lock.unlock();
    try {
        item.error = item.finish.apply(item.file.handle());
        if (item.error == 0) {
            item.result = item.directory->linkUnnamed(item.file, std::string(item.name));
            item.tried = true;
        }
        if (item.error == 0 && item.result == platform::Directory::LinkResult::Linked) {
            FNamed[item.index] = 1;
            item.named = true;
            item.file.close();
        }
    } catch (const platform::IoError &e) {
        item.error = e.code();
    }
    lock.lock();
    if (item.named && item.error == 0)
        return;
    // Taken: the caller puts it beside its target. Anything else stops
    // the naming here, as the caller's own naming would.
    if (item.result != platform::Directory::LinkResult::Exists || item.error != 0)
        FFailed = true;
    FReturned.push_back(std::move(item));
}

} // namespace sarnith::package
