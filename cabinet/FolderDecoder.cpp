#include "cabinet/FolderDecoder.h"
#include "cabinet/LittleEndian.h"

#include "cabinet/BlockChecksum.h"
#include "cabinet/CabinetError.h"
#include "cabinet/LzxDecoder.h"
#include "cabinet/MszipDecoder.h"
#include "platform/File.h"
#include "platform/IoError.h"

#include <algorithm>
#include <new>

namespace sarnith::cabinet {

namespace {

constexpr std::size_t kWindow = 32768;
constexpr unsigned kSlotsPerWorker = 16;

} // namespace

struct FolderDecoder::Slot {
    enum class State {
        Free,
        Claimed,
        Ready
    };
    enum class Outcome {
        Decoded,
        NeedsHistory,
        Checksum,
        Damaged,
        BadSize,
        ReadFailed,
        NoMemory
    };

    State state = State::Free;
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
    std::size_t folder = 0;
    unsigned block = 0;
    std::uint64_t offset = 0; // of the block's data in the file
    std::uint16_t compressedSize = 0, size = 0;
    std::uint32_t checksum = 0;
    Outcome outcome = Outcome::Decoded;
    int error = 0;
    std::vector<std::uint8_t> in, out;

    std::span<const std::uint8_t> data(bool stored) const
    {
        return stored ? std::span<const std::uint8_t>(in.data(), size)
                      : std::span<const std::uint8_t>(out.data(), size);
    }
};

FolderDecoder::FolderDecoder(int fd, std::uint64_t base, const format::CabinetRecords &records, std::string path)
    : FFd(fd), FBase(base), FRecords(records), FPath(std::move(path))
{
}

FolderDecoder::~FolderDecoder()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    for (auto &worker : FWorkers)
        worker.join();
}

namespace {

int lzxWindowBits(const format::FolderRecord &folder)
{
    return (folder.compression >> 8) & 0x1F;
}

} // namespace

bool FolderDecoder::decodes(const format::FolderRecord &folder)
{
    if (folder.method() == format::kLzx)
        return lzxWindowBits(folder) >= lzx::kMinWindowBits && lzxWindowBits(folder) <= lzx::kMaxWindowBits;
    return folder.method() == format::kNone || folder.method() == format::kMszip;
}

void FolderDecoder::start(std::size_t folder)
{
    if (!FWorkers.empty() && !FFailed && FPending.empty() && folder == FFolder + 1 && FFolder < FRecords.folders.size()
        && FBlock == FRecords.folders[FFolder].blocks) {
        // Going on from the end of the folder before: what the workers read
        // ahead belongs to this folder.
        FFolder = folder;
        FBlock = 0;
        FPosition = 0;
        FHistory.clear();
        startStream();
        return;
    }
    restart(folder);
    startStream();
}

// An LZX folder's stream starts afresh with the folder.
void FolderDecoder::startStream()
{
    if (FFolder >= FRecords.folders.size() || FRecords.folders[FFolder].method() != format::kLzx)
        return;
    if (!FLzx)
        FLzx = std::make_unique<lzx::Decoder>();
    FLzx->start(lzxWindowBits(FRecords.folders[FFolder]));
}

void FolderDecoder::restart(std::size_t folder)
{
    if (FWorkers.empty()) {
        const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < workers * kSlotsPerWorker; ++i)
            FSlots.push_back(std::make_unique<Slot>());
        FHistoryDecoder = std::make_unique<mszip::BlockDecoder>();
        for (unsigned i = 0; i < workers; ++i)
            FWorkers.emplace_back([this] { work(); });
    }
    {
        std::unique_lock<std::mutex> lock(FLock);
        ++FGeneration;
        FReadEnded = true;
        // A worker still decoding for the old position writes into its slot:
        // wait until none does before handing the slots out again.
        FChanged.wait(lock, [this] { return FBusy == 0; });
        for (auto &slot : FSlots)
            slot->state = Slot::State::Free;
        FClaimed = FReleased = 0;
        FClaimFolder = folder;
        FClaimBlock = 0;
        FClaimOffset = folder < FRecords.folders.size() ? FBase + FRecords.folders[folder].dataOffset : 0;
        FReadEnded = folder >= FRecords.folders.size() || !decodes(FRecords.folders[folder]);
    }
    FChanged.notify_all();
    FFolder = folder;
    FBlock = 0;
    FPosition = 0;
    FFailed = false;
    FCurrent = nullptr;
    FPending = {};
    FHistory.clear();
}

// Under the lock: the next block in order for `slot`, its header read here
// so that the block after it can be found. False when there is none.
bool FolderDecoder::claim(Slot &slot, std::unique_lock<std::mutex> &)
{
    while (FClaimFolder < FRecords.folders.size() && FClaimBlock == FRecords.folders[FClaimFolder].blocks) {
        if (++FClaimFolder == FRecords.folders.size() || !decodes(FRecords.folders[FClaimFolder])) {
            FReadEnded = true;
            return false;
        }
        FClaimBlock = 0;
        FClaimOffset = FBase + FRecords.folders[FClaimFolder].dataOffset;
    }
    if (FClaimFolder >= FRecords.folders.size()) {
        FReadEnded = true;
        return false;
    }
    slot.state = Slot::State::Claimed;
    slot.generation = FGeneration;
    slot.sequence = FClaimed++;
    slot.folder = FClaimFolder;
    slot.block = FClaimBlock++;
    slot.outcome = Slot::Outcome::Decoded;
    slot.error = 0;
    std::uint8_t header[format::kDataHeaderSize];
    if (platform::readFullyAt(FFd, header, sizeof header, FClaimOffset, slot.error) != sizeof header) {
        slot.outcome = Slot::Outcome::ReadFailed;
        FReadEnded = true;
        return true;
    }
    slot.checksum = getLe32(header);
    slot.compressedSize = getLe16(header + 4);
    slot.size = getLe16(header + 6);
    slot.offset = FClaimOffset + sizeof header + FRecords.dataReserve;
    FClaimOffset = slot.offset + slot.compressedSize;
    return true;
}

void FolderDecoder::work()
{
    mszip::BlockDecoder decoder;
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] { return FStop || (!FReadEnded && FClaimed < FReleased + FSlots.size()); });
        if (FStop)
            return;
        Slot &slot = *FSlots[FClaimed % FSlots.size()];
        if (!claim(slot, lock))
            continue;
        ++FBusy;
        lock.unlock();
        try {
            decode(slot, decoder);
        } catch (const std::bad_alloc &) {
            slot.outcome = Slot::Outcome::NoMemory;
        }
        lock.lock();
        --FBusy;
        if (slot.generation == FGeneration)
            slot.state = Slot::State::Ready;
        FChanged.notify_all();
    }
}

// Outside the lock: reads the block's data, checks it and decodes it alone.
void FolderDecoder::decode(Slot &slot, mszip::BlockDecoder &decoder) const
{
    if (slot.outcome != Slot::Outcome::Decoded)
        return;
    const unsigned method = FRecords.folders[slot.folder].method();
    const bool stored = method == format::kNone;
    if (slot.size == 0 || (stored ? slot.size != slot.compressedSize : slot.size > kWindow)) {
        slot.outcome = Slot::Outcome::BadSize;
        return;
    }
    slot.in.resize(slot.compressedSize);
    if (platform::readFullyAt(FFd, slot.in.data(), slot.compressedSize, slot.offset, slot.error)
        != slot.compressedSize) {
        slot.outcome = Slot::Outcome::ReadFailed;
        return;
    }
    if (slot.checksum != 0
        && mszip::dataBlockChecksum(slot.in.data(), slot.compressedSize, slot.size) != slot.checksum) {
        slot.outcome = Slot::Outcome::Checksum;
        return;
    }
    // An LZX frame is decoded in order, as the reader takes it.
    if (stored || method == format::kLzx)
        return;
    slot.out.resize(kWindow);
    switch (decoder.decodeAlone(slot.in.data(), slot.compressedSize, slot.out.data(), slot.size)) {
    case mszip::BlockDecoder::Result::Decoded:
        break;
    case mszip::BlockDecoder::Result::NeedsHistory:
        slot.outcome = Slot::Outcome::NeedsHistory;
        break;
    case mszip::BlockDecoder::Result::Damaged:
        slot.outcome = Slot::Outcome::Damaged;
        break;
    }
}

void FolderDecoder::fail(CabinetFault code, const std::string &what)
{
    FFailed = true;
    throw CabinetError(code, FPath, what);
}

std::span<const std::uint8_t> FolderDecoder::peek()
{
    if (FFailed)
        fail(CabinetFault::Decompression, cabinetFaultText(CabinetFault::Decompression));
    if (FPending.empty() && FFolder < FRecords.folders.size() && FBlock < FRecords.folders[FFolder].blocks)
        nextBlock();
    return FPending;
}

void FolderDecoder::consume(std::size_t bytes)
{
    bytes = std::min(bytes, FPending.size());
    FPending = FPending.subspan(bytes);
    FPosition += bytes;
}

// Waits for the folder's next block, decodes it with its history when it
// needs that, and makes it the pending data.
void FolderDecoder::nextBlock()
{
    Slot *slot;
    {
        std::unique_lock<std::mutex> lock(FLock);
        if (FCurrent) {
            FCurrent->state = Slot::State::Free;
            FCurrent = nullptr;
            ++FReleased;
            FChanged.notify_all();
        }
        slot = FSlots[FReleased % FSlots.size()].get();
        FChanged.wait(lock, [&] {
            return (slot->state == Slot::State::Ready && slot->sequence == FReleased)
                   || (FReadEnded && FClaimed == FReleased);
        });
        if (slot->state != Slot::State::Ready)
            fail(CabinetFault::Read, cabinetFaultText(CabinetFault::Read));
        FCurrent = slot;
    }
    if (slot->folder != FFolder || slot->block != FBlock)
        fail(CabinetFault::BadFormat, cabinetFaultText(CabinetFault::BadFormat));
    const unsigned method = FRecords.folders[FFolder].method();
    const bool stored = method == format::kNone;
    switch (slot->outcome) {
    case Slot::Outcome::Decoded:
        break;
    case Slot::Outcome::NeedsHistory:
        if (!FHistoryDecoder->decodeWithHistory(FHistory.data(), FHistory.size(), slot->in.data(), slot->compressedSize,
                                                slot->out.data(), slot->size))
            fail(CabinetFault::Decompression, cabinetFaultText(CabinetFault::Decompression));
        break;
    case Slot::Outcome::Checksum:
        fail(CabinetFault::Checksum, cabinetFaultText(CabinetFault::Checksum));
    case Slot::Outcome::Damaged:
        fail(CabinetFault::Decompression, cabinetFaultText(CabinetFault::Decompression));
    case Slot::Outcome::BadSize:
        fail(CabinetFault::BadFormat, cabinetFaultText(CabinetFault::BadFormat) + " (a data block of a wrong size)");
    case Slot::Outcome::ReadFailed:
        fail(CabinetFault::Read, slot->error ? platform::errnoText(slot->error) : cabinetFaultText(CabinetFault::Read));
    case Slot::Outcome::NoMemory:
        fail(CabinetFault::NoMemory, cabinetFaultText(CabinetFault::NoMemory));
    }
    if (method == format::kLzx) {
        const lzx::Decoder::Frame frame = FLzx->decodeFrame({slot->in.data(), slot->compressedSize}, slot->size);
        if (frame.error)
            fail(CabinetFault::Decompression, cabinetFaultText(CabinetFault::Decompression) + " (" + frame.error + ")");
        FPending = frame.data;
    } else {
        FPending = slot->data(stored);
    }
    ++FBlock;
    if (method == format::kMszip)
        remember(FPending);
}

// Keeps the folder's last 32 KiB for a block that refers back into them.
void FolderDecoder::remember(std::span<const std::uint8_t> data)
{
    if (data.size() >= kWindow) {
        FHistory.assign(data.end() - kWindow, data.end());
        return;
    }
    const std::size_t keep = std::min(FHistory.size(), kWindow - data.size());
    FHistory.erase(FHistory.begin(), FHistory.end() - static_cast<std::ptrdiff_t>(keep));
    FHistory.insert(FHistory.end(), data.begin(), data.end());
}

} // namespace sarnith::cabinet
