#pragma once

#include "cabinet/CabinetError.h"
#include "cabinet/CabinetFormat.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace sarnith::cabinet {

namespace mszip {
class BlockDecoder;
}
namespace lzx {
class Decoder;
}

// Decodes the data of a cabinet's stored, MSZIP and LZX folders and hands it
// out in order. Worker threads read the data blocks ahead of the reader,
// past the end of a folder into the next, and verify their checksums; an
// MSZIP block is decoded there on its own with libdeflate, and one that
// refers back into the block before it is decoded in order with that
// history. An LZX folder is one stream: its frames, one per block, are
// decoded in order as the reader takes them. A fixed ring of blocks and
// the LZX window bound the memory, whatever the cabinet.
// One thread at a time reads from it.
class FolderDecoder {
public:
    // Reads the cabinet that begins at byte `base` of the open file `fd`
    // (which must stay open); `path` names it in errors.
    FolderDecoder(int fd, std::uint64_t base, const format::CabinetRecords &records, std::string path);
    ~FolderDecoder();
    FolderDecoder(const FolderDecoder &) = delete;
    FolderDecoder &operator=(const FolderDecoder &) = delete;

    // True for the methods decoded here: stored, MSZIP and LZX (windows of
    // 2^15 to 2^21 bytes).
    static bool decodes(const format::FolderRecord &folder);

    // Moves to the start of `folder`'s data (one this decoder decodes).
    // Data already decoded ahead is kept when the reader simply goes on from
    // the end of the folder before.
    void start(std::size_t folder);
    std::size_t folder() const { return FFolder; }
    // Bytes of the folder's data handed out so far; false once reading failed.
    std::uint64_t position() const { return FPosition; }
    bool failed() const { return FFailed; }

    // The folder's next bytes, up to the end of a block; empty at the end of
    // the folder. Throws CabinetError when the data is damaged or missing.
    std::span<const std::uint8_t> peek();
    void consume(std::size_t bytes);

private:
    struct Slot;
    void restart(std::size_t folder);
    void work();
    bool claim(Slot &slot, std::unique_lock<std::mutex> &lock);
    void decode(Slot &slot, mszip::BlockDecoder &decoder) const;
    void nextBlock();
    void remember(std::span<const std::uint8_t> data);
    void startStream();
    [[noreturn]] void fail(CabinetFault code, const std::string &what);

    const int FFd;
    const std::uint64_t FBase;
    const format::CabinetRecords &FRecords;
    const std::string FPath;

    // Shared with the workers, under FLock.
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::unique_ptr<Slot>> FSlots;
    std::vector<std::thread> FWorkers;
    std::uint64_t FGeneration = 0;
    std::uint64_t FClaimed = 0;  // blocks handed to workers
    std::uint64_t FReleased = 0; // blocks the reader is done with
    std::size_t FClaimFolder = 0;
    unsigned FClaimBlock = 0;
    std::uint64_t FClaimOffset = 0;
    bool FReadEnded = true;
    unsigned FBusy = 0;
    bool FStop = false;

    // The reader's side.
    std::unique_ptr<mszip::BlockDecoder> FHistoryDecoder;
    std::unique_ptr<lzx::Decoder> FLzx; // made for the first LZX folder
    std::vector<std::uint8_t> FHistory;
    std::size_t FFolder = SIZE_MAX; // none until started
    unsigned FBlock = 0;            // blocks of the folder handed out
    std::uint64_t FPosition = 0;
    bool FFailed = false;
    Slot *FCurrent = nullptr;
    std::span<const std::uint8_t> FPending;
};

} // namespace sarnith::cabinet
