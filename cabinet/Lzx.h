#pragma once

// The LZX bit stream as cabinet folders carry it: one stream per folder, cut
// into frames of 32 KiB of output, each frame's compressed bytes ending on a
// 16-bit boundary and held by one data block. The shared tables and the x86
// call translation (E8) live here; the encoder and its pipeline use them.

#include <cstddef>
#include <cstdint>

namespace sarnith::cabinet::lzx {

constexpr std::size_t kFrameSize = 32768;
// Readers take at most this many compressed bytes for one frame.
constexpr std::size_t kMaxFrameOutput = 32768 + 6144;

constexpr int kMinWindowBits = 15;
constexpr int kMaxWindowBits = 21;

constexpr unsigned kMinMatch = 2;
constexpr unsigned kMaxMatch = 257;
constexpr unsigned kNumChars = 256;
constexpr unsigned kLengthHeaders = 8; // lengths 2..8 in the main symbol, 7 = "see the length tree"
constexpr unsigned kLengthSymbols = 249;
constexpr unsigned kPretreeSymbols = 20;
constexpr unsigned kAlignedSymbols = 8;
constexpr unsigned kMaxPositionSlots = 50;
constexpr unsigned kMaxMainSymbols = kNumChars + kLengthHeaders * kMaxPositionSlots;
constexpr unsigned kMaxCodeLength = 16;
constexpr unsigned kMaxPretreeLength = 15;
constexpr unsigned kMaxAlignedLength = 7;
constexpr unsigned kRepeats = 3;

enum BlockType : unsigned {
    kVerbatim = 1,
    kAligned = 2,
    kUncompressed = 3
};

// The size readers are told for the call translation; any value above the
// largest program works, and this is the customary one.
constexpr std::uint32_t kE8TranslationSize = 12000000;
// Frames past the first 1 GiB of a stream are never translated.
constexpr std::uint64_t kE8FrameLimit = 32768;

// The position slots of a window of 2^windowBits bytes (30 to 50).
unsigned positionSlots(int windowBits);
// The largest match distance a window allows.
inline std::uint32_t maxDistance(int windowBits)
{
    return (std::uint32_t{1} << windowBits) - 3;
}

struct SlotTable {
    std::uint32_t base[kMaxPositionSlots + 1];
    std::uint8_t extraBits[kMaxPositionSlots];
};
extern const SlotTable kSlots;

// The slot of a formatted offset (distance + 2, or 0..2 for the repeats).
inline unsigned slotOf(std::uint32_t formatted)
{
    if (formatted < 4)
        return formatted;
    if (formatted < (1u << 18)) {
        const unsigned top = 31u - static_cast<unsigned>(__builtin_clz(formatted));
        return 2 * top + ((formatted >> (top - 1)) & 1);
    }
    return 36 + ((formatted - (1u << 18)) >> 17);
}

// The call translation of one frame that starts `streamOffset` bytes into
// the stream: encoding turns the relative targets of E8 calls into absolute
// ones, decoding turns them back. Frames of up to 10 bytes are left alone.
void encodeE8(std::uint8_t *frame, std::size_t size, std::uint32_t streamOffset);
void decodeE8(std::uint8_t *frame, std::size_t size, std::uint32_t streamOffset);

} // namespace sarnith::cabinet::lzx
