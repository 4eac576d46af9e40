#include "package/InstallWriteback.h"

#include "platform/IoError.h"

#include <vector>

namespace sarnith::package {

InstallWriteback::~InstallWriteback()
{
    stop();
}

void InstallWriteback::watch(std::uint64_t device, const platform::Directory &directory)
{
    std::lock_guard lock(FLock);
    if (FFileSystems.count(device) == 0)
        FFileSystems.emplace(device, directory.duplicate());
}

void InstallWriteback::wrote(std::uint64_t bytes)
{
    ++FFiles;
    FBytes += bytes;
    if (FFiles < FStepFiles && FBytes < kStepBytes)
        return;
    FFiles = 0;
    FBytes = 0;
    std::lock_guard lock(FLock);
    if (FStop)
        return;
    FWanted = true;
    if (!FThread.joinable())
        FThread = std::thread([this] { run(); });
    else
        FChanged.notify_one();
}

void InstallWriteback::stop() noexcept
{
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FChanged.notify_one();
    if (FThread.joinable())
        FThread.join();
}

void InstallWriteback::run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] { return FWanted || FStop; });
        if (FStop)
            return;
        FWanted = false;
        std::vector<const platform::Directory *> each;
        for (const auto &[device, directory] : FFileSystems)
            each.push_back(&directory);
        lock.unlock();
        for (const platform::Directory *directory : each) {
            try {
                directory->syncFileSystem();
            } catch (const platform::IoError &) {
                // The flush at the end meets it again and reports it.
            }
        }
        lock.lock();
    }
}

} // namespace sarnith::package
