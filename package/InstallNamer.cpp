#include "package/InstallNamer.h"

#include "platform/IoError.h"

#include <utility>

namespace sarnith::package {

InstallNamer::~InstallNamer()
{
    stop();
}

void InstallNamer::add(Item item)
{
    std::unique_lock lock(FLock);
    // A failure stops the naming; the caller hears of it after this file.
    FRoom.wait(lock, [this] { return FWaiting.size() < kHeld || FFailed; });
    FWaiting.push_back(std::move(item));
    if (FWaiting.size() < kHeld)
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
        FWork.wait(lock, [this] { return FStop || (!FFailed && FWaiting.size() >= kHeld); });
        while (!FStop && !FFailed && FWaiting.size() > kLag)
            nameOne(lock);
        if (FStop)
            return;
    }
}

void InstallNamer::nameOne(std::unique_lock<std::mutex> &lock)
{
    if (FWaiting.size() == kHeld)
        FRoom.notify_one();
    Item item = std::move(FWaiting.front());
    FWaiting.pop_front();
    lock.unlock();
    try {
        item.result = item.directory->linkUnnamed(item.file, std::string(item.name));
        if (item.result == platform::Directory::LinkResult::Linked) {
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
    if (item.result != platform::Directory::LinkResult::Exists || item.error != 0) {
        FFailed = true;
        FRoom.notify_one();
    }
    FReturned.push_back(std::move(item));
}

} // namespace sarnith::package
