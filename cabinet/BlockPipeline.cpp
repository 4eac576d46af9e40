#include "cabinet/BlockPipeline.h"

#include "cabinet/BlockChecksum.h"

#include <algorithm>
#include <cstdlib>

namespace sarnith::cabinet {

unsigned defaultThreadCount()
{
    if (const char *env = std::getenv("SARNITH_THREADS")) {
        long n = std::strtol(env, nullptr, 10);
        if (n > 0)
            return static_cast<unsigned>(std::min(n, 64L));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

BlockPipeline::BlockPipeline(PFNFCIALLOC alloc, PFNFCIFREE free, Writer write)
    : FAlloc(alloc), FFree(free), FWrite(std::move(write))
{
}

BlockPipeline::~BlockPipeline()
{
    stop();
    for (auto &block : FBlocks) {
        if (block.in)
            FFree(block.in);
        if (block.out)
            FFree(block.out);
    }
}

void BlockPipeline::setThreadCount(unsigned threads)
{
    if (!started())
        FThreads = threads;
}

void BlockPipeline::setMethod(mszip::Method method, int level, bool probe)
{
    FMethod = method;
    FLevel = level;
    FProbe = probe;
}

void BlockPipeline::compress(mszip::BlockCompressor &compressor, std::size_t index)
{
    DataBlock &block = FBlocks[index];
    const DataBlock &previous = FBlocks[(index + FBlocks.size() - 1) % FBlocks.size()];
    const std::uint8_t *dict = block.firstInFolder ? nullptr : previous.in;
    std::size_t dictSize = block.firstInFolder ? 0 : previous.inSize;
    block.outSize = compressor.compress(dict, dictSize, block.in, block.inSize, block.out);
    if (block.outSize)
        block.checksum = mszip::dataBlockChecksum(block.out, static_cast<std::uint16_t>(block.outSize),
                                                  static_cast<std::uint16_t>(block.inSize));
}

void BlockPipeline::workerLoop()
{
    std::unique_ptr<mszip::BlockCompressor> compressor;
    try {
        compressor = std::make_unique<mszip::BlockCompressor>(FMethod, FLevel, FProbe);
    } catch (...) {
    }
    std::unique_lock lock(FMutex);
    for (;;) {
        FWorkReady.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        if (FQueue.empty())
            return;
        std::size_t index = FQueue.front();
        FQueue.pop_front();
        lock.unlock();
        if (compressor)
            compress(*compressor, index);
        else
            FBlocks[index].outSize = 0;
        lock.lock();
        FBlocks[index].done = true;
        FWorkDone.notify_all();
    }
}

void BlockPipeline::stop()
{
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWorkReady.notify_all();
    for (auto &worker : FWorkers)
        worker.join();
    FWorkers.clear();
}

bool BlockPipeline::start()
{
    if (started())
        return true;
    if (FThreads == 0)
        FThreads = defaultThreadCount();
    // Two blocks per worker keep every core busy while the caller reads and writes.
    std::size_t blockCount = FThreads > 1 ? 2 * FThreads + 3 : 3;
    FBlocks.resize(blockCount);
    for (auto &block : FBlocks) {
        block.in = static_cast<std::uint8_t *>(FAlloc(mszip::kBlockSize));
        block.out = static_cast<std::uint8_t *>(FAlloc(mszip::kMaxCompressed));
        if (!block.in || !block.out)
            return false;
    }
    try {
        if (FThreads > 1) {
            for (unsigned i = 0; i < FThreads; ++i)
                FWorkers.emplace_back(&BlockPipeline::workerLoop, this);
        } else {
            FInlineCompressor = std::make_unique<mszip::BlockCompressor>(FMethod, FLevel, FProbe);
        }
    } catch (...) {
        return false;
    }
    return true;
}

void BlockPipeline::writeOldest()
{
    DataBlock &block = FBlocks[FHead];
    if (!FWorkers.empty()) {
        std::unique_lock lock(FMutex);
        FWorkDone.wait(lock, [&block] { return block.done; });
    }
    FHead = (FHead + 1) % FBlocks.size();
    --FCount;
    FWrite(block);
}

void BlockPipeline::drain()
{
    while (FCount)
        writeOldest();
}

void BlockPipeline::startFolder()
{
    DataBlock &block = filling();
    block.inSize = 0;
    block.firstInFolder = true;
}

void BlockPipeline::submit(std::size_t folder)
{
    std::size_t index = (FHead + FCount) % FBlocks.size();
    DataBlock &block = FBlocks[index];
    block.done = false;
    block.folder = folder;
    ++FCount;
    if (FWorkers.empty()) {
        compress(*FInlineCompressor, index);
        block.done = true;
    } else {
        {
            std::lock_guard lock(FMutex);
            FQueue.push_back(index);
        }
        FWorkReady.notify_one();
    }
    // The block after the oldest may still read the oldest's input as its
    // dictionary, so one block always stays between the newest and the oldest.
    if (FCount + 1 == FBlocks.size())
        writeOldest();
    DataBlock &next = filling();
    next.inSize = 0;
    next.firstInFolder = false;
}

} // namespace sarnith::cabinet
