#pragma once

#include "platform/Directory.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace sarnith::package {

// Gets an installation's files to the disk while it still writes, so that
// the flush before it reports completion finds little left to do.
//
// Every so many files or bytes, a thread of its own flushes each filesystem
// written to (one syncfs each) while the installation goes on writing. It
// changes nothing of what is promised: the installation still flushes every
// filesystem once more at the end, and only that flush counts (its failure
// is the installation's). A failure here is left for that one to meet.
class InstallWriteback {
public:
    static constexpr std::uint64_t kStepBytes = std::uint64_t(32) << 20;

    // Flushes every `stepFiles` files or kStepBytes bytes.
    explicit InstallWriteback(std::uint64_t stepFiles) : FStepFiles(stepFiles) {}
    ~InstallWriteback();
    InstallWriteback(const InstallWriteback &) = delete;
    InstallWriteback &operator=(const InstallWriteback &) = delete;

    // A filesystem written to, reached through `directory` (a handle of its
    // own is kept). Known ones are ignored.
    void watch(std::uint64_t device, const platform::Directory &directory);
    // One more file of `bytes` is written.
    void wrote(std::uint64_t bytes);
    // Waits for a flush under way and ends the thread.
    void stop() noexcept;

private:
    void run();

    const std::uint64_t FStepFiles;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::map<std::uint64_t, platform::Directory> FFileSystems;
    std::thread FThread;
    bool FWanted = false;
    bool FStop = false;
    // The main thread's count since the last flush was asked for.
    std::uint64_t FFiles = 0;
    std::uint64_t FBytes = 0;
};

} // namespace sarnith::package
