#pragma once

// Decodes one LZX stream, a cabinet folder, frame by frame: each call takes
// the compressed bytes of one data block and gives that frame's output,
// 32 KiB (the folder's last frame less). What the stream carries from frame
// to frame stays here: the window, the block under way and its trees, the
// tree lengths the next trees are coded against, the repeat offsets. Every
// length, offset, tree and block size read is checked: damaged or hostile
// data is refused with a reason, and nothing is read or written outside the
// window, which is the only large memory.

#include "cabinet/Lzx.h"
#include "cabinet/LzxDecoderTables.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sarnith::cabinet::lzx {

class Decoder {
public:
    Decoder();

    // Starts a stream with a window of 2^windowBits bytes (15 to 21).
    void start(int windowBits);

    struct Frame {
        std::span<const std::uint8_t> data; // valid until the next call
        const char *error = nullptr;        // why the frame does not decode; then the stream is over
    };
    // Decodes the stream's next frame, `size` bytes (1 to 32 KiB, the full
    // 32 KiB for every frame but the last) from the bytes `in`.
    Frame decodeFrame(std::span<const std::uint8_t> in, std::size_t size);

private:
    struct Damaged {
        const char *why;
    };
    [[noreturn]] static void fail(const char *why) { throw Damaged{why}; }

    void decode(std::span<const std::uint8_t> in, std::size_t size);
    void readStreamHeader();
    void readBlockHeader();
    void readLengths(std::uint8_t *lengths, unsigned first, unsigned end);
    void buildTable(DecodingTable &table, const std::uint8_t *lengths, unsigned count);
    std::size_t copyStored(std::size_t at, std::size_t count);
    std::size_t decodeTokens(std::size_t at, std::size_t end);
    std::span<const std::uint8_t> translated(std::size_t at, std::size_t size);

    int FWindowBits = kMinWindowBits;
    std::size_t FWindowSize = 0;
    unsigned FMainSymbols = 0;
    std::vector<std::uint8_t> FWindow;
    std::vector<std::uint8_t> FTranslated; // a frame with its calls turned back
    std::uint64_t FPosition = 0;           // bytes of the stream decoded
    bool FFailed = false;

    // The input of the frame under way.
    BitReader FBits;
    const std::uint8_t *FBytes = nullptr; // in a stored block: its next byte
    const std::uint8_t *FInEnd = nullptr;
    std::size_t FFrameStart = 0; // where the frame begins in the window

    bool FHeaderRead = false;
    bool FTranslate = false;
    std::int32_t FTranslationSize = 0;
    unsigned FBlockType = 0;
    std::uint32_t FBlockLeft = 0; // bytes of the block still to come
    bool FBlockOdd = false;       // a stored block of an odd size: a byte of padding after it
    std::uint32_t FRepeats[kRepeats] = {1, 1, 1};

    std::uint8_t FMainLengths[kMaxMainSymbols] = {};
    std::uint8_t FLengthLengths[kLengthSymbols] = {};
    std::uint8_t FAlignedLengths[kAlignedSymbols] = {};
    DecodingTable FPretree;
    DecodingTable FMain;
    DecodingTable FLength;
    DecodingTable FAligned;
};

} // namespace sarnith::cabinet::lzx
