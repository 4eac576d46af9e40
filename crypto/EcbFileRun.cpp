#include "crypto/EcbFileRun.h"

#include "crypto/Blowunit.h"
#include "platform/File.h"
#include "platform/ReplacingFile.h"
#include "platform/SecureZero.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace sarnith::crypto {

namespace {

using Sink = std::function<void(const std::uint8_t *data, std::size_t length)>;

// A ring of chunk slots between the calling thread, which reads the input,
// writes finished chunks in order and enciphers when it has nothing else to
// do, and worker threads that only encipher. Chunk k lives in slot k % slots.
class ChunkPipeline {
public:
    ChunkPipeline(const TBlowFish &cipher, bool encrypting, unsigned threads, std::size_t chunk,
                  std::uint64_t inputSize);
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline &) = delete;
    ChunkPipeline &operator=(const ChunkPipeline &) = delete;

    void run(File &input, const Sink &write);

private:
    std::uint8_t *slot(std::uint64_t chunk) { return FBuffer.get() + chunk % FSlots * FChunk; }
    void encipher(std::uint64_t chunk);
    void work();

    const TBlowFish &FCipher;
    const bool FEncrypting;
    const std::size_t FChunk;
    std::size_t FSlots;
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::vector<std::size_t> FLength;
    std::vector<char> FDone;
    std::uint64_t FBytesHeld = 0; // how much of the buffer ever held data, to wipe

    std::mutex FLock;
    std::condition_variable FWorkReady;
    std::condition_variable FChunkDone;
    std::uint64_t FRead = 0;      // chunks read
    std::uint64_t FHandedOut = 0; // chunks taken for enciphering
    std::uint64_t FWritten = 0;   // chunks written
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};

ChunkPipeline::ChunkPipeline(const TBlowFish &cipher, bool encrypting, unsigned threads, std::size_t chunk,
                             std::uint64_t inputSize)
    : FCipher(cipher), FEncrypting(encrypting), FChunk(chunk)
{
    const std::uint64_t chunks = inputSize / FChunk + 1;
    // Two slots per thread keep every thread busy while the calling thread
    // reads and writes.
    FSlots = std::min<std::size_t>(2 * std::size_t(threads), std::max<std::size_t>(2, kEcbFileBuffer / FChunk));
    FSlots = std::max<std::size_t>(1, std::min<std::uint64_t>(FSlots, chunks));
    FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(FSlots * FChunk);
    FLength.assign(FSlots, 0);
    FDone.assign(FSlots, 0);
    // A small input gains nothing from more threads than chunks.
    const std::uint64_t workers = std::min<std::uint64_t>(threads - 1, chunks - 1);
    try {
        for (std::uint64_t i = 0; i < workers; ++i)
            FWorkers.emplace_back(&ChunkPipeline::work, this);
    } catch (const std::system_error &) {
        // Fewer threads than asked for only make the run slower.
    }
}

ChunkPipeline::~ChunkPipeline()
{
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWorkReady.notify_all();
    for (auto &worker : FWorkers)
        worker.join();
    // The chunks held the plain text.
    secureZero(FBuffer.get(), static_cast<std::size_t>(FBytesHeld));
}

void ChunkPipeline::encipher(std::uint64_t chunk)
{
    const std::size_t length = FLength[chunk % FSlots];
    if (FEncrypting)
        FCipher.encipherEcb(slot(chunk), length);
    else
        FCipher.decipherEcb(slot(chunk), length);
}

void ChunkPipeline::work()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FWorkReady.wait(lock, [this] { return FStop || FHandedOut < FRead; });
        if (FStop)
            return;
        const std::uint64_t chunk = FHandedOut++;
        lock.unlock();
        encipher(chunk);
        lock.lock();
        FDone[chunk % FSlots] = 1;
        FChunkDone.notify_one();
    }
}

void ChunkPipeline::run(File &input, const Sink &write)
{
    bool ended = false;
    std::unique_lock lock(FLock);
    for (;;) {
        // Finished chunks at the head go out in order.
        while (FWritten < FRead && FDone[FWritten % FSlots]) {
            const std::uint64_t chunk = FWritten;
            lock.unlock();
            write(slot(chunk), FLength[chunk % FSlots]);
            lock.lock();
            FDone[chunk % FSlots] = 0;
            ++FWritten;
        }
        if (ended && FWritten == FRead)
            return;
        if (!ended && FRead - FWritten < FSlots) {
            // The slot is free: its previous chunk has been written.
            const std::uint64_t chunk = FRead;
            lock.unlock();
            std::uint8_t *data = slot(chunk);
            std::size_t length = input.read(data, FChunk);
            ended = length < FChunk;
            FBytesHeld = std::max<std::uint64_t>(FBytesHeld, (chunk % FSlots + 1) * FChunk);
            // Only the last chunk can end in part of a block: zero fill.
            const std::size_t filled = (length + 7) / 8 * 8;
            std::memset(data + length, 0, filled - length);
            length = filled;
            lock.lock();
            if (length > 0) {
                FLength[chunk % FSlots] = length;
                ++FRead;
                FWorkReady.notify_one();
            }
            continue;
        }
        // Nothing to read or write: encipher a waiting chunk, or wait for the head.
        if (FHandedOut < FRead) {
            const std::uint64_t chunk = FHandedOut++;
            lock.unlock();
            encipher(chunk);
            lock.lock();
            FDone[chunk % FSlots] = 1;
            continue;
        }
        FChunkDone.wait(lock, [this] { return FDone[FWritten % FSlots] != 0; });
    }
}

} // namespace

void ecbFileRun(const TBlowFish &cipher, bool encrypting, const std::string &inputPath,
                const std::string &outputPath, const EcbFileRunOptions &options)
{
    if (options.chunk == 0 || options.chunk % 8 != 0)
        throw std::invalid_argument("the chunk of a file run must be a whole number of blocks");
    const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    File input = File::openRegular(inputPath, File::Access::ReadWrite);
    const auto transform = [&](auto &output) {
        ChunkPipeline pipeline(cipher, encrypting, threads, options.chunk, input.size());
        pipeline.run(input, [&output](const std::uint8_t *data, std::size_t length) { output.write(data, length); });
        input.close();
    };
    if (sameFile(inputPath, outputPath)) {
        // Written beside the input and renamed over it only when complete.
        ReplacingFile output(outputPath, input.permissions(), true);
        transform(output);
        output.commit();
    } else {
        File output = File::create(outputPath);
        transform(output);
        output.close();
    }
}

} // namespace sarnith::crypto
