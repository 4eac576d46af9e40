#pragma once

#include "cabinet/Fci.h"
#include "cabinet/Mszip.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sarnith::cabinet {

// The compressing threads when none are asked for: one per core, or
// SARNITH_THREADS.
unsigned defaultThreadCount();

// One data block on its way: input gathered by the caller, compressed by a
// worker, handed back to the caller in order.
struct DataBlock {
    std::uint8_t *in = nullptr;
    std::uint8_t *out = nullptr;
    std::size_t inSize = 0;
    std::size_t outSize = 0; // 0 when the block could not be compressed
    std::uint32_t checksum = 0;
    bool firstInFolder = false;
    bool done = false;
    std::size_t folder = 0;
};

// The writer's MSZIP blocks compressed on several threads and written out in
// their order, so the cabinet's bytes do not depend on the number of threads.
// Blocks [head, head + count) of a ring are submitted; the one after them is
// being filled. A block's dictionary is the input of the block before it, so
// one block always stays between the newest and the oldest.
class BlockPipeline {
public:
    // Takes each compressed block, oldest first, on the caller's thread.
    using Writer = std::function<void(const DataBlock &block)>;

    // Buffers come from the cabinet interface's memory callbacks.
    BlockPipeline(PFNFCIALLOC alloc, PFNFCIFREE free, Writer write);
    ~BlockPipeline();
    BlockPipeline(const BlockPipeline &) = delete;
    BlockPipeline &operator=(const BlockPipeline &) = delete;

    // Before start() only; 0 uses every core (or SARNITH_THREADS).
    void setThreadCount(unsigned threads);
    void setMethod(mszip::Method method, int level, bool probe = false);

    // Sets up the blocks and the workers on first use, so that a writer that
    // never compresses anything costs nothing. False when memory runs out.
    bool start();
    bool started() const { return !FBlocks.empty(); }

    // The block being filled.
    DataBlock &filling() { return FBlocks[(FHead + FCount) % FBlocks.size()]; }
    // Submitted blocks not yet handed to the writer.
    std::size_t pending() const { return FCount; }

    // The filling block starts a folder: empty, with no dictionary.
    void startFolder();
    // Hands the filling block (of folder `folder`) to the compressors and
    // makes the next one ready; writes the oldest when the ring is full.
    void submit(std::size_t folder);
    // Writes every submitted block.
    void drain();
    // Ends the workers; nothing may be submitted afterwards.
    void stop();

private:
    void compress(mszip::BlockCompressor &compressor, std::size_t index);
    void workerLoop();
    void writeOldest();

    PFNFCIALLOC FAlloc;
    PFNFCIFREE FFree;
    Writer FWrite;
    unsigned FThreads = 0;
    mszip::Method FMethod = mszip::Method::Libdeflate;
    int FLevel = 6;
    bool FProbe = false;

    std::vector<DataBlock> FBlocks;
    std::size_t FHead = 0, FCount = 0;
    std::unique_ptr<mszip::BlockCompressor> FInlineCompressor;
    std::vector<std::thread> FWorkers;
    std::mutex FMutex;
    std::condition_variable FWorkReady, FWorkDone;
    std::deque<std::size_t> FQueue;
    bool FStopping = false;
};

} // namespace sarnith::cabinet
