#pragma once

#include "platform/Directory.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sarnith::package {

// What a written file still needs before it takes its name: the entry's time
// and permissions (cabinet/EntryFile.h). Whichever thread names the file
// gives them, so that the thread writing the next one is spared the call.
struct FileFinish {
    bool pending = false; // false once given (or when never needed)
    std::uint32_t size = 0;
    std::uint32_t attributes = 0; // the entry's kAttr* bits
    bool timed = false;
    long long seconds = 0;
    unsigned char head[4] = {}; // the file's first bytes, as they were written
    unsigned char headSize = 0;

    // 0 once given, else the system's code of the failure (still to give).
    int apply(int fd) noexcept;
};

// Links complete files that have no name yet in under their names, on a
// thread of its own, while the installation writes the next ones: naming
// a file takes the directory's lock and is as costly as making it. Each is
// given its time and permissions (FileFinish) first, here, or by add()
// itself while this thread is behind.
//
// It lags behind: a file is linked in only once more than kLag complete
// files wait after it, so that an installation stopped early finds the
// last files it wrote still without a name, as when it names them itself.
// It wakes for kBatch files at a time, not for each. At most kHeld files
// wait, a few more than wake it, so that the installation goes on writing
// while the thread wakes; when they are full, add() names the oldest itself
// (the thread is behind, or has no core to run on). A file that finds its
// name taken (another run, a link put there meanwhile) or fails is handed
// back, and no file is linked in once a failure is known.
class InstallNamer {
public:
    static constexpr std::size_t kLag = 8;
    static constexpr std::size_t kBatch = 16;
    static constexpr std::size_t kWake = kLag + kBatch;
    static constexpr std::size_t kHeld = kWake + 8;

    struct Item {
        std::size_t index = 0;
        platform::File file;
        std::shared_ptr<platform::Directory> directory;
        std::string_view name; // lives in the plan
        FileFinish finish;     // given here before it is named
        // When handed back: named but not closed (`error` says why), or
        // what linking it met; untried when it was still waiting.
        bool named = false;
        bool tried = false; // linking was tried
        platform::Directory::LinkResult result = platform::Directory::LinkResult::Exists;
        int error = 0; // the system's code when it failed
    };

    // Marks each file it names in `named`, by plan index.
    explicit InstallNamer(std::vector<unsigned char> &named) : FNamed(named) {}
    ~InstallNamer();
    InstallNamer(const InstallNamer &) = delete;
    InstallNamer &operator=(const InstallNamer &) = delete;

    // Queues a complete file.
    void add(Item item);
    // The files handed back since the last call (see Item::result, error).
    std::vector<Item> takeReturned();
    // Ends the thread once the file it is linking is named; returns, in
    // order, every file handed back or still waiting, so that the caller
    // names or drops them. add() starts it again.
    std::vector<Item> stop();

private:
    void run();
    void nameOne(std::unique_lock<std::mutex> &lock);

    std::mutex FLock;
    std::condition_variable FWork;
    std::deque<Item> FWaiting;
    std::vector<Item> FReturned;
    std::vector<unsigned char> &FNamed;
    std::thread FThread;
    bool FStop = false;
    bool FFailed = false;
};

} // namespace sarnith::package
