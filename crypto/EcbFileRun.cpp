#include "crypto/EcbFileRun.h"

#include "crypto/Blowunit.h"
#include "platform/File.h"
#include "platform/ReplacingFile.h"
#include "platform/SecureZero.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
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

// Every thread, the calling one included, takes the next chunk, reads it at
// its own offset, enciphers it and marks it done; whichever thread finds the
// chunk at the head done and nobody writing becomes the writer and writes
// the done chunks in order. So no thread waits for another unless the ring of
// chunk slots is full, and a thread held up by a busy machine holds up only
// its own chunk. Chunk k lives in slot k % slots.
class ChunkPipeline {
public:
    ChunkPipeline(const TBlowFish &cipher, bool encrypting, std::size_t chunk, std::size_t slots,
                  const platform::File &input, const Sink &write);
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline &) = delete;
    ChunkPipeline &operator=(const ChunkPipeline &) = delete;

    // Runs on `threads` threads, the calling one included; rethrows the
    // first failure once every thread has stopped.
    void run(unsigned threads);

private:
    static constexpr std::uint64_t kUnknown = ~std::uint64_t(0);

    std::uint8_t *slot(std::uint64_t chunk) { return FBuffer.get() + chunk % FSlots * FChunk; }
    void work();
    // Reads, fills and enciphers a chunk in its slot; the count of bytes read.
    std::size_t transform(std::uint64_t chunk);
    // With the lock held: the writer's turn, which lets go of the lock while it writes.
    void writeDone(std::unique_lock<std::mutex> &lock);

    const TBlowFish &FCipher;
    const bool FEncrypting;
    const std::size_t FChunk;
    const std::size_t FSlots;
    const platform::File &FInput;
    const Sink &FWrite;
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::vector<std::size_t> FLength;
    std::vector<char> FDone;

    std::mutex FLock;
    std::condition_variable FSlotFree;
    std::uint64_t FTaken = 0;      // chunks taken by a thread
    std::uint64_t FWritten = 0;    // chunks written
    std::uint64_t FEnd = kUnknown; // chunks in the input, once a short read has shown it
    bool FWriting = false;
    std::exception_ptr FFailure;
};

ChunkPipeline::ChunkPipeline(const TBlowFish &cipher, bool encrypting, std::size_t chunk, std::size_t slots,
                             const platform::File &input, const Sink &write)
    : FCipher(cipher), FEncrypting(encrypting), FChunk(chunk), FSlots(slots), FInput(input), FWrite(write),
      FBuffer(std::make_unique_for_overwrite<std::uint8_t[]>(slots * chunk)), FLength(slots, 0), FDone(slots, 0)
{
}

ChunkPipeline::~ChunkPipeline()
{
    // The chunks held the plain text; only the slots used were touched.
    platform::secureZero(FBuffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(FTaken, FSlots)) * FChunk);
}

void ChunkPipeline::run(unsigned threads)
{
    std::vector<std::thread> helpers;
    try {
        for (unsigned i = 1; i < threads; ++i)
            helpers.emplace_back(&ChunkPipeline::work, this);
    } catch (const std::system_error &) {
        // Fewer threads than asked for only make the run slower.
    }
    work();
    for (auto &helper : helpers)
        helper.join();
    if (FFailure)
        std::rethrow_exception(FFailure);
}

std::size_t ChunkPipeline::transform(std::uint64_t chunk)
{
    std::uint8_t *data = slot(chunk);
    const std::size_t length = FInput.readAt(data, FChunk, chunk * FChunk);
    // Only the last chunk can end in part of a block: zero fill.
    const std::size_t filled = (length + 7) / 8 * 8;
    std::memset(data + length, 0, filled - length);
    if (FEncrypting)
        FCipher.encipherEcb(data, filled);
    else
        FCipher.decipherEcb(data, filled);
    return length;
}

void ChunkPipeline::work()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FSlotFree.wait(lock, [this] { return FFailure || FTaken >= FEnd || FTaken - FWritten < FSlots; });
        if (FFailure || FTaken >= FEnd)
            return;
        const std::uint64_t chunk = FTaken++;
        lock.unlock();
        std::size_t length = 0;
        try {
            length = transform(chunk);
        } catch (...) {
            lock.lock();
            if (!FFailure)
                FFailure = std::current_exception();
            FSlotFree.notify_all();
            return;
        }
        lock.lock();
        FLength[chunk % FSlots] = (length + 7) / 8 * 8;
        if (length < FChunk && chunk < FEnd) {
            // The input ends with this chunk; threads that took chunks past
            // it have read nothing there.
            FEnd = chunk + 1;
            FSlotFree.notify_all();
        }
        FDone[chunk % FSlots] = 1;
        if (!FWriting)
            writeDone(lock);
    }
}

void ChunkPipeline::writeDone(std::unique_lock<std::mutex> &lock)
{
    FWriting = true;
    while (!FFailure && FWritten < FEnd && FDone[FWritten % FSlots]) {
        const std::uint64_t chunk = FWritten;
        lock.unlock();
        try {
            if (FLength[chunk % FSlots] > 0)
                FWrite(slot(chunk), FLength[chunk % FSlots]);
        } catch (...) {
            lock.lock();
            if (!FFailure)
                FFailure = std::current_exception();
            break;
        }
        lock.lock();
        FDone[chunk % FSlots] = 0;
        ++FWritten;
        FSlotFree.notify_all();
    }
    FWriting = false;
    FSlotFree.notify_all();
}

} // namespace

namespace {

unsigned threadsFor(const EcbFileRunOptions &options)
{
    if (options.chunk == 0 || options.chunk % 8 != 0)
        throw std::invalid_argument("the chunk of a file run must be a whole number of blocks");
    return options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
}

void runChunks(const TBlowFish &cipher, bool encrypting, const platform::File &input, const Sink &write,
               const EcbFileRunOptions &options, unsigned threads)
{
    // Two slots per thread keep every thread busy while one writes; a
    // small input gains nothing from more threads than chunks.
    const std::uint64_t chunks = input.size() / options.chunk + 1;
    const unsigned used = static_cast<unsigned>(std::min<std::uint64_t>(threads, chunks));
    const std::size_t slots =
        std::min<std::size_t>(2 * std::size_t(used), std::max<std::size_t>(2, kEcbFileBuffer / options.chunk));
    ChunkPipeline(cipher, encrypting, options.chunk, slots, input, write).run(used);
}

} // namespace

void ecbFileRun(const TBlowFish &cipher, bool encrypting, const std::string &inputPath, const std::string &outputPath,
                const EcbFileRunOptions &options)
{
    const unsigned threads = threadsFor(options);
    platform::File input = platform::File::openRegular(inputPath, platform::File::Access::ReadWrite);
    if (options.beforeOutput)
        options.beforeOutput(input);
    // What the result's check is shown: its first bytes, as the writer writes
    // them in order, and its size.
    struct Head {
        std::uint8_t bytes[kEcbResultHead];
        std::size_t length = 0;
        ~Head() { platform::secureZero(bytes, sizeof bytes); }
    } head;
    std::uint64_t written = 0;
    const std::uint64_t total = input.size();
    // Written beside the target and renamed over it only when complete (and
    // passed): a run that fails leaves the target as it was, and whatever
    // stands at the target, a link included, is replaced, not written through.
    const std::unique_ptr<platform::ReplacingFile> output =
        platform::sameFile(inputPath, outputPath)
            ? std::make_unique<platform::ReplacingFile>(outputPath, input.permissions(), true)
            : platform::replaceKeepingPermissions(outputPath);
    const Sink write = [&](const std::uint8_t *data, std::size_t length) {
        if (head.length < sizeof head.bytes) {
            const std::size_t n = std::min(length, sizeof head.bytes - head.length);
            std::memcpy(head.bytes + head.length, data, n);
            head.length += n;
        }
        output->write(data, length);
        written += length;
        if (options.progress)
            options.progress(written, total);
    };
    runChunks(cipher, encrypting, input, write, options, threads);
    input.close();
    if (options.acceptResult)
        options.acceptResult(std::span<const std::uint8_t>(head.bytes, head.length), written);
    output->commit();
}

void ecbFileRun(const TBlowFish &cipher, bool encrypting, const platform::File &input, platform::File &output,
                const EcbFileRunOptions &options)
{
    const Sink write = [&output](const std::uint8_t *data, std::size_t length) { output.write(data, length); };
    runChunks(cipher, encrypting, input, write, options, threadsFor(options));
}

} // namespace sarnith::crypto
