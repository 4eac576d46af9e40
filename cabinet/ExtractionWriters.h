#pragma once

#include "cabinet/CabinetReader.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sarnith::cabinet {

class ExtractionReporter;
struct ExtractionOptions;

// The writing side of an extraction into a directory. Creating a file costs
// the system more than decoding it, so small files are written by a few
// threads while the calling thread decodes the next ones; a large file (or
// one libmspack decodes) is written by the calling thread straight from the
// decoder, as CabinetReader::extract does. Whichever thread writes a file,
// the reports reach the reporter on the calling thread, in the order of the
// entries: a file is reported extracted only once it has its name. The
// decoded bytes held for the writers stay within the options' bound.
class ExtractionWriters {
public:
    ExtractionWriters(const CabinetReader &reader, ExtractionReporter &reporter, const ExtractionOptions &options);
    // Waits for the file each writer is on; files not started are not written.
    ~ExtractionWriters();
    ExtractionWriters(const ExtractionWriters &) = delete;
    ExtractionWriters &operator=(const ExtractionWriters &) = delete;

    // Reports for entry `index`, passed on after those of the entries before it.
    void skipped(std::size_t index);
    void refused(std::size_t index, std::string reason);
    void flattened(std::size_t index, std::string name);
    // Writes entry `index` to `target` and reports it as `name`.
    void write(std::size_t index, std::string target, std::string name);
    // Waits until every file handed to write() before has its name (or has
    // failed): the next one may replace it.
    void settle();
    // Waits for every file and passes on every report; the number of files
    // that failed.
    std::size_t finish();

private:
    // One file: what the calling thread decoded for it and how its writing
    // ended. A writer sets `done` last and touches the job no more.
    struct Job {
        std::size_t index = 0;
        std::string target;
        std::vector<std::uint8_t> data;
        std::optional<CabinetError> damage; // what cut the data short
        bool timed = false;
        long long seconds = 0;
        std::size_t held = 0; // counted in FHeld until done
        std::optional<CabinetError> error;
        std::atomic<bool> done{false};
    };
    struct Event {
        enum class Kind {
            Skipped,
            Refused,
            Flattened,
            File
        };
        Kind kind;
        std::size_t index;
        std::string text; // the reason refused, the name flattened to or written as
        std::unique_ptr<Job> job;
    };

    void writeHere(Job &job);
    void hand(Job &job);
    void work();
    void writeFile(Job &job) const;
    // Waits until the bytes held are at most `level`, passing reports on.
    void waitHeld(std::size_t level);
    void deliver();

    const CabinetReader &FReader;
    ExtractionReporter &FReporter;
    const unsigned FWriterCount;
    const std::size_t FHeldLimit;
    const std::size_t FLargestHeld;
    std::deque<Event> FEvents; // the reports not passed on yet, in entry order
    std::size_t FFailures = 0;
    bool FStarted = false; // the writers, made for the first file they take

    // Shared with the writers, under FLock.
    std::mutex FLock;
    std::condition_variable FWork;    // a job for a writer, or the end
    std::condition_variable FWritten; // the bytes held fell to FWakeAt
    std::deque<Job *> FQueue;
    std::size_t FHeld = 0; // bytes of the jobs not finished, with a little for each
    std::size_t FWakeAt = 0;
    bool FWaiting = false; // the calling thread waits on FWritten
    bool FStop = false;
    std::vector<std::thread> FWriters;
};

} // namespace sarnith::cabinet
