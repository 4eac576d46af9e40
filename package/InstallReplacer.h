#pragma once

#include "platform/Directory.h"
#include "platform/FileIdentity.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sarnith::package {

// Puts complete files that wait under hidden names over the targets they
// replace, on a thread of its own, while the installation writes the next
// ones: a batch is flushed to the disk (one syncfs per filesystem) and only
// then renamed, so that a power failure never costs a file that was there
// before, and the installation does not wait for the disk meanwhile. Files
// that complete while a batch is flushed go with the next one, so a slow
// disk makes fewer, larger batches. A failure stops the renaming there; the
// files not renamed are handed back.
class InstallReplacer {
public:
    struct Item {
        std::size_t index = 0;
        std::shared_ptr<platform::Directory> directory;
        std::string hidden;
        std::string name;
        platform::FileIdentity identity; // of the file under `hidden`
    };
    struct Stopped {
        std::vector<Item> rest; // not renamed, in order; the failed one first
        int error = 0;          // the system's code of the failure, 0 for none
    };

    // Marks each file it puts in place in `placed`, by plan index.
    explicit InstallReplacer(std::vector<unsigned char> &placed) : FPlaced(placed) {}
    ~InstallReplacer();
    InstallReplacer(const InstallReplacer &) = delete;
    InstallReplacer &operator=(const InstallReplacer &) = delete;

    // True while a batch is flushed or renamed.
    bool busy();
    // True once a batch failed: stop() says how.
    bool failed();
    // Hands over a batch; the one before must be done (busy() false).
    void hand(std::vector<Item> batch);
    // Waits for the batch under way and ends the thread; hand() starts it again.
    Stopped stop();

private:
    void run();
    void replace(std::vector<Item> &batch, std::size_t &done, int &error);

    std::vector<unsigned char> &FPlaced;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<Item> FBatch;
    std::size_t FDone = 0; // of FBatch, renamed
    std::thread FThread;
    bool FBusy = false;
    bool FStop = false;
    int FError = 0;
};

} // namespace sarnith::package
