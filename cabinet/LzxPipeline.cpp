#include "cabinet/LzxPipeline.h"

#include "cabinet/BlockChecksum.h"
#include "cabinet/LzxEncoder.h"

#include <algorithm>
#include <cstring>

namespace sarnith::cabinet::lzx {

namespace {

// The translated history and segment, as one buffer the parser reads.
void prepare(const std::vector<const std::vector<std::uint8_t> *> &parts, std::size_t skip, std::uint64_t offset,
             std::vector<std::uint8_t> &buffer)
{
    buffer.clear();
    for (const auto *part : parts) {
        const std::size_t from = std::min(skip, part->size());
        buffer.insert(buffer.end(), part->begin() + static_cast<std::ptrdiff_t>(from), part->end());
        skip -= from;
    }
    for (std::size_t at = 0; at < buffer.size(); at += kFrameSize) {
        const std::uint64_t frameOffset = offset + at;
        if (frameOffset / kFrameSize < kE8FrameLimit)
            encodeE8(buffer.data() + at, std::min(kFrameSize, buffer.size() - at),
                     static_cast<std::uint32_t>(frameOffset));
    }
}

} // namespace

std::vector<std::vector<std::uint8_t>> encodeStream(const std::uint8_t *data, std::size_t size, int windowBits)
{
    std::vector<std::vector<std::uint8_t>> frames;
    Pipeline pipeline([&frames](const DataBlock &block) { frames.emplace_back(block.out, block.out + block.outSize); });
    pipeline.setThreadCount(1);
    pipeline.startFolder(0, windowBits);
    for (std::size_t at = 0; at < size;) {
        std::size_t room = 0;
        std::uint8_t *to = pipeline.room(room);
        const std::size_t n = std::min(room, size - at);
        std::memcpy(to, data + at, n);
        pipeline.filled(n);
        at += n;
    }
    pipeline.endFolder();
    pipeline.drain();
    return frames;
}

struct Pipeline::Carry {
    bool ready = false;
    TreeLengths lengths;
};

struct Pipeline::Job {
    std::size_t folder = 0;
    int windowBits = kMaxWindowBits;
    bool streamStart = false;
    std::uint64_t streamOffset = 0;
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> history;
    std::size_t historyBytes = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> input;
    std::shared_ptr<Carry> before, after;

    std::vector<std::uint8_t> out;
    std::vector<std::size_t> frameEnds;
    std::vector<std::uint32_t> checksums;
    bool failed = false;
    bool done = false;
};

Pipeline::Pipeline(Writer write) : FWrite(std::move(write)) {}

Pipeline::~Pipeline()
{
    stop();
}

void Pipeline::setThreadCount(unsigned threads)
{
    if (!FStarted)
        FThreads = threads;
}

void Pipeline::start()
{
    if (FStarted)
        return;
    FStarted = true;
    if (FThreads == 0)
        FThreads = defaultThreadCount();
    if (FThreads > 1)
        for (unsigned i = 0; i < FThreads; ++i)
            FWorkers.emplace_back(&Pipeline::workerLoop, this);
}

void Pipeline::stop()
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

void Pipeline::startFolder(std::size_t folder, int windowBits)
{
    FFolder = folder;
    FWindowBits = windowBits;
    FStreamOffset = 0;
    FHistory.clear();
    FCarry.reset();
    if (!FGathered)
        FGathered = std::make_shared<std::vector<std::uint8_t>>(kSegmentSize);
    FFill = 0;
}

std::uint8_t *Pipeline::room(std::size_t &size)
{
    if (!FGathered)
        FGathered = std::make_shared<std::vector<std::uint8_t>>(kSegmentSize);
    size = kFrameSize - FFill % kFrameSize;
    return FGathered->data() + FFill;
}

void Pipeline::filled(std::size_t bytes)
{
    FFill += bytes;
    if (FFill == kSegmentSize)
        submit();
}

void Pipeline::endFolder()
{
    if (FFill)
        submit();
    FHistory.clear();
    FCarry.reset();
}

void Pipeline::dropGathered()
{
    FFill = 0;
    FHistory.clear();
    FCarry.reset();
}

void Pipeline::submit()
{
    start();
    auto job = std::make_shared<Job>();
    FGathered->resize(FFill);
    job->input = FGathered;
    FGathered = std::make_shared<std::vector<std::uint8_t>>(kSegmentSize);
    const std::size_t inputSize = FFill;
    FFill = 0;
    job->folder = FFolder;
    job->windowBits = FWindowBits;
    job->streamStart = FStreamOffset == 0;
    job->streamOffset = FStreamOffset;
    std::size_t available = 0;
    for (const auto &part : FHistory) {
        job->history.push_back(part);
        available += part->size();
    }
    const std::size_t window = std::size_t{1} << FWindowBits;
    job->historyBytes = std::min(available, window);
    job->before = FCarry;
    job->after = std::make_shared<Carry>();
    FCarry = job->after;
    FStreamOffset += inputSize;
    FHistory.push_back(job->input);
    available += inputSize;
    while (!FHistory.empty() && available - FHistory.front()->size() >= window) {
        available -= FHistory.front()->size();
        FHistory.pop_front();
    }

    FPendingFrames += (inputSize + kFrameSize - 1) / kFrameSize;
    FInFlight.push_back(job);
    if (FWorkers.empty()) {
        run(*job, FInlineScratch, FInlineEncoder);
        job->done = true;
    } else {
        {
            std::lock_guard lock(FMutex);
            FQueue.push_back(job);
        }
        FWorkReady.notify_one();
    }
    // Two segments per worker keep every core busy while the caller reads.
    while (FInFlight.size() > 2 * std::size_t{FThreads} + 1)
        writeOldest();
}

void Pipeline::workerLoop()
{
    std::vector<std::uint8_t> scratch;
    std::unique_ptr<SegmentEncoder> encoder;
    std::unique_lock lock(FMutex);
    for (;;) {
        FWorkReady.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        if (FQueue.empty())
            return;
        std::shared_ptr<Job> job = FQueue.front();
        FQueue.pop_front();
        lock.unlock();
        run(*job, scratch, encoder);
        lock.lock();
        job->done = true;
        FChanged.notify_all();
    }
}

void Pipeline::run(Job &job, std::vector<std::uint8_t> &scratch, std::unique_ptr<SegmentEncoder> &encoder)
{
    auto publish = [this, &job](const TreeLengths &lengths) {
        std::lock_guard lock(FMutex);
        if (!job.after->ready) {
            job.after->lengths = lengths;
            job.after->ready = true;
        }
        FChanged.notify_all();
    };
    try {
        std::vector<const std::vector<std::uint8_t> *> parts;
        std::size_t historyTotal = 0;
        for (const auto &part : job.history) {
            parts.push_back(part.get());
            historyTotal += part->size();
        }
        parts.push_back(job.input.get());
        const std::uint64_t bufferOffset = job.streamOffset - job.historyBytes;
        prepare(parts, historyTotal - job.historyBytes, bufferOffset, scratch);
        if (!encoder || encoder->windowBits() != job.windowBits)
            encoder = std::make_unique<SegmentEncoder>(job.windowBits);
        SegmentInput input;
        input.data = scratch.data();
        input.size = scratch.size();
        input.history = job.historyBytes;
        input.streamStart = job.streamStart;
        encoder->plan(input);
        if (encoder->hasTrees())
            publish(encoder->lastLengths());
        TreeLengths before;
        if (job.before) {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [&job] { return job.before->ready; });
            before = job.before->lengths;
        }
        if (!encoder->hasTrees())
            publish(before);
        job.out.reserve(job.input->size() + job.input->size() / 8 + 64);
        encoder->emit(before, job.out, job.frameEnds);
        std::size_t start = 0;
        for (std::size_t f = 0; f < job.frameEnds.size(); ++f) {
            const std::size_t inSize = std::min(kFrameSize, job.input->size() - f * kFrameSize);
            const std::size_t outSize = job.frameEnds[f] - start;
            job.checksums.push_back(mszip::dataBlockChecksum(
                job.out.data() + start, static_cast<std::uint16_t>(outSize), static_cast<std::uint16_t>(inSize)));
            start = job.frameEnds[f];
        }
    } catch (...) {
        job.failed = true;
        publish(TreeLengths{});
    }
}

void Pipeline::writeOldest()
{
    std::shared_ptr<Job> job = FInFlight.front();
    if (!FWorkers.empty()) {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&job] { return job->done; });
    }
    FInFlight.pop_front();
    const std::size_t frames = (job->input->size() + kFrameSize - 1) / kFrameSize;
    FPendingFrames -= frames;
    DataBlock block;
    block.folder = job->folder;
    if (job->failed || job->frameEnds.size() != frames) {
        block.outSize = 0; // the writer reports the failure
        FWrite(block);
        return;
    }
    std::size_t start = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        block.out = job->out.data() + start;
        block.outSize = job->frameEnds[f] - start;
        block.inSize = std::min(kFrameSize, job->input->size() - f * kFrameSize);
        block.checksum = job->checksums[f];
        block.firstInFolder = job->streamStart && f == 0;
        FWrite(block);
        start = job->frameEnds[f];
    }
}

void Pipeline::drain()
{
    while (!FInFlight.empty())
        writeOldest();
}

} // namespace sarnith::cabinet::lzx
