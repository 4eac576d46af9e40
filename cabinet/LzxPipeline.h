#pragma once

// The writer's LZX folders compressed on several threads. Each folder is one
// stream, cut into segments of whole frames; a worker parses a segment with
// the window's history before it and writes its bits, taking from the
// segment before only the tree lengths it left (see LzxEncoder.h). Segments
// are handed back in order, frame by frame, so the cabinet's bytes do not
// depend on the number of threads.

#include "cabinet/BlockPipeline.h"
#include "cabinet/Lzx.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sarnith::cabinet::lzx {

class SegmentEncoder;

// Input of one segment: 2 MiB, so that a single large file keeps every core
// busy, while the history each segment indexes again stays at most its size.
constexpr std::size_t kSegmentSize = 64 * kFrameSize;

// The stream of `size` bytes as frames, each the compressed bytes of one data
// block (32 KiB of input, the last one the rest), on the calling thread.
std::vector<std::vector<std::uint8_t>> encodeStream(const std::uint8_t *data, std::size_t size, int windowBits);

class Pipeline {
public:
    // Takes each frame as a data block, oldest first, on the caller's thread.
    using Writer = std::function<void(const DataBlock &block)>;

    explicit Pipeline(Writer write);
    ~Pipeline();
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // Before the first folder only; 0 uses every core (or SARNITH_THREADS).
    void setThreadCount(unsigned threads);

    // Starts the stream of folder `folder` with a window of 2^windowBits.
    void startFolder(std::size_t folder, int windowBits);
    // Room in the frame being filled; `filled` takes what was put there.
    std::uint8_t *room(std::size_t &size);
    void filled(std::size_t bytes);
    // Input of the open folder not yet handed to the workers.
    std::size_t gathered() const { return FFill; }
    // Frames handed to the workers and not yet written.
    std::size_t pendingFrames() const { return FPendingFrames; }
    // Hands the rest of the folder's input to the workers; ends its stream.
    void endFolder();
    // Forgets the folder's input not yet handed on.
    void dropGathered();
    // Writes every segment handed on.
    void drain();
    // Ends the workers.
    void stop();

private:
    struct Carry;
    struct Job;
    void submit();
    void start();
    void workerLoop();
    void run(Job &job, std::vector<std::uint8_t> &scratch, std::unique_ptr<SegmentEncoder> &encoder);
    void writeOldest();

    Writer FWrite;
    unsigned FThreads = 0;
    bool FStarted = false;

    // The open folder.
    std::size_t FFolder = 0;
    int FWindowBits = kMaxWindowBits;
    std::uint64_t FStreamOffset = 0; // of the gathered input
    std::shared_ptr<std::vector<std::uint8_t>> FGathered;
    std::deque<std::shared_ptr<const std::vector<std::uint8_t>>> FHistory;
    std::shared_ptr<Carry> FCarry; // what the last segment handed on leaves

    std::deque<std::shared_ptr<Job>> FInFlight;
    std::size_t FPendingFrames = 0;
    std::size_t FFill = 0; // bytes of FGathered in use
    std::vector<std::uint8_t> FInlineScratch;
    std::unique_ptr<SegmentEncoder> FInlineEncoder;

    std::vector<std::thread> FWorkers;
    std::mutex FMutex;
    std::condition_variable FWorkReady, FChanged;
    std::deque<std::shared_ptr<Job>> FQueue;
    bool FStopping = false;
};

} // namespace sarnith::cabinet::lzx
