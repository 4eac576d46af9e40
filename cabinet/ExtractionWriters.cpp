#include "cabinet/ExtractionWriters.h"

#include "cabinet/EntryFile.h"
#include "cabinet/Extraction.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace sarnith::cabinet {

namespace {

// What a file held for a writer costs besides its bytes and name: its job.
constexpr std::size_t kJobCost = 256;

} // namespace

ExtractionWriters::ExtractionWriters(const CabinetReader &reader, ExtractionReporter &reporter,
                                     const ExtractionOptions &options)
    : FReader(reader), FReporter(reporter), FWriterCount(options.writers), FHeldLimit(options.heldBytes),
      FLargestHeld(options.largestHeld)
{
}

ExtractionWriters::~ExtractionWriters()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWork.notify_all();
    for (auto &writer : FWriters)
        writer.join();
}

void ExtractionWriters::skipped(std::size_t index)
{
    FEvents.push_back({Event::Kind::Skipped, index, {}, nullptr});
    deliver();
}

void ExtractionWriters::refused(std::size_t index, std::string reason)
{
    FEvents.push_back({Event::Kind::Refused, index, std::move(reason), nullptr});
    deliver();
}

void ExtractionWriters::flattened(std::size_t index, std::string name)
{
    FEvents.push_back({Event::Kind::Flattened, index, std::move(name), nullptr});
    deliver();
}

void ExtractionWriters::write(std::size_t index, std::string target, std::string name)
{
    auto owned = std::make_unique<Job>();
    Job &job = *owned;
    job.index = index;
    job.target = std::move(target);
    FEvents.push_back({Event::Kind::File, index, std::move(name), std::move(owned)});

    const std::uint32_t size = FReader.entrySize(index);
    bool decoded = false;
    if (FWriterCount > 0 && size <= FLargestHeld) {
        job.data.reserve(size);
        try {
            decoded = FReader.readEntry(index, [&](std::span<const std::uint8_t> bytes) {
                job.data.insert(job.data.end(), bytes.begin(), bytes.end());
            });
        } catch (const CabinetError &e) {
            // The writer makes the file all the same, and fails it with this:
            // the same steps and the same first failure as writing it here.
            job.damage = e;
            decoded = true;
        }
    }
    if (decoded)
        hand(job);
    else
        writeHere(job);
    deliver();
}

// A large file, or one the reader decodes only into a file: written by this
// thread from the decoder, never held.
void ExtractionWriters::writeHere(Job &job)
{
    try {
        FReader.extract(job.index, job.target);
    } catch (const CabinetError &e) {
        job.error = e;
    }
    job.done.store(true, std::memory_order_release);
}

void ExtractionWriters::hand(Job &job)
{
    job.timed = FReader.entryTime(job.index, job.seconds);
    job.held = job.data.size() + job.target.size() + kJobCost;
    if (!FStarted) {
        FStarted = true;
        try {
            for (unsigned i = 0; i < FWriterCount; ++i)
                FWriters.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            // Fewer writers, or none: this thread writes then.
        }
    }
    if (FWriters.empty()) {
        writeFile(job);
        job.done.store(true, std::memory_order_release);
        return;
    }
    // Past the bound, wait until the writers have caught up by half, not
    // for each file: fewer wake-ups.
    std::unique_lock<std::mutex> lock(FLock);
    if (FHeld > 0 && FHeld + job.held > FHeldLimit) {
        lock.unlock();
        waitHeld(FHeldLimit / 2);
        lock.lock();
    }
    FHeld += job.held;
    FQueue.push_back(&job);
    lock.unlock();
    FWork.notify_one();
}

void ExtractionWriters::work()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FWork.wait(lock, [this] { return FStop || !FQueue.empty(); });
        if (FStop)
            return;
        Job &job = *FQueue.front();
        FQueue.pop_front();
        lock.unlock();
        writeFile(job);
        lock.lock();
        FHeld -= job.held;
        job.done.store(true, std::memory_order_release);
        if (FWaiting && FHeld <= FWakeAt)
            FWritten.notify_one();
    }
}

// The steps of CabinetReader::extract on bytes decoded before.
void ExtractionWriters::writeFile(Job &job) const
{
    // What finishing the file reads of the entry.
    CabinetEntry entry;
    entry.size = FReader.entrySize(job.index);
    entry.attributes = FReader.entryAttributes(job.index);
    try {
        std::unique_ptr<platform::ReplacingFile> out = createEntryFile(job.target);
        writeEntryBytes(out->handle(), job.data, job.target);
        if (job.damage) {
            job.error = job.damage; // the new file goes with `out`
        } else {
            const std::span<const std::uint8_t> head(job.data.data(), std::min<std::size_t>(job.data.size(), 4));
            finishEntryFile(out->handle(), entry, job.timed ? &job.seconds : nullptr, head, job.target);
            commitEntryFile(*out, job.target);
        }
    } catch (const CabinetError &e) {
        job.error = e;
    } catch (const std::bad_alloc &) {
        job.error = CabinetError(CabinetFault::NoMemory, job.target, cabinetFaultText(CabinetFault::NoMemory));
    }
    std::vector<std::uint8_t>().swap(job.data);
}

void ExtractionWriters::waitHeld(std::size_t level)
{
    std::unique_lock<std::mutex> lock(FLock);
    while (FHeld > level) {
        FWakeAt = level;
        FWaiting = true;
        FWritten.wait(lock);
        FWaiting = false;
        lock.unlock();
        deliver();
        lock.lock();
    }
}

void ExtractionWriters::settle()
{
    waitHeld(0);
    deliver();
}

std::size_t ExtractionWriters::finish()
{
    settle();
    return FFailures;
}

void ExtractionWriters::deliver()
{
    while (!FEvents.empty()) {
        Event &event = FEvents.front();
        const bool file = event.kind == Event::Kind::File;
        if (file && !event.job->done.load(std::memory_order_acquire))
            return;
        if (file && !event.job->error) {
            FReporter.extracted(event.text);
        } else {
            const std::string stored(FReader.entryName(event.index));
            switch (event.kind) {
            case Event::Kind::Skipped:
                FReporter.skipped(stored);
                break;
            case Event::Kind::Refused:
                FReporter.refused(stored, event.text);
                break;
            case Event::Kind::Flattened:
                FReporter.flattened(stored, event.text);
                break;
            case Event::Kind::File:
                ++FFailures;
                FReporter.failed(stored, *event.job->error);
                break;
            }
        }
        FEvents.pop_front();
    }
}

} // namespace sarnith::cabinet
