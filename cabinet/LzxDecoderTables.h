#pragma once

// The reading side of the LZX bit stream: bits taken most significant first
// from 16-bit little-endian words, and the lookup tables that turn a tree's
// code lengths into symbols. Both are built for hostile input: the reader
// never looks past its buffer (it gives zeros there and counts them, so the
// caller can tell a stream that ran out), and a table refuses lengths that
// do not form a prefix code and marks the codes a tree leaves unused.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sarnith::cabinet::lzx {

class BitReader {
public:
    void start(const std::uint8_t *data, std::size_t size)
    {
        FNext = data;
        FEnd = data + (size & ~std::size_t{1});
        FBits = 0;
        FCount = 0;
        FMissing = 0;
    }

    // At least 48 bits in the buffer afterwards.
    void refill()
    {
        while (FCount <= 48) {
            std::uint64_t word = 0;
            if (FNext < FEnd) {
                word = FNext[0] | unsigned(FNext[1]) << 8;
                FNext += 2;
            } else {
                ++FMissing;
            }
            FBits |= word << (48 - FCount);
            FCount += 16;
        }
    }
    // The next `count` bits (1 to 32), without taking them.
    std::uint32_t peek(unsigned count) const { return static_cast<std::uint32_t>(FBits >> (64 - count)); }
    void drop(unsigned count)
    {
        FBits <<= count;
        FCount -= count;
    }
    // Takes `count` bits (0 to 32); refill() must have left enough.
    std::uint32_t read(unsigned count)
    {
        if (count == 0)
            return 0;
        const std::uint32_t value = peek(count);
        drop(count);
        return value;
    }

    // Whether bits past the end of the data were taken.
    bool overrun() const { return FCount < 16 * FMissing; }

    // Drops the bits up to the next 16-bit boundary, a whole word when on
    // one already, and hands over the byte position that follows: the
    // bit buffer is empty afterwards. Null when that is past the data.
    const std::uint8_t *alignToBytes()
    {
        drop(FCount % 16 ? FCount % 16 : 16);
        const std::size_t words = FCount / 16;
        if (words < FMissing)
            return nullptr;
        const std::uint8_t *at = FNext - 2 * (words - FMissing);
        FBits = 0;
        FCount = 0;
        FMissing = 0;
        return at;
    }

private:
    const std::uint8_t *FNext = nullptr;
    const std::uint8_t *FEnd = nullptr;
    std::uint64_t FBits = 0;
    unsigned FCount = 0;
    std::size_t FMissing = 0; // words of zeros given past the end
};

// A two-level lookup table of a canonical prefix code: the first level is
// indexed by the next `rootBits` bits; a code longer than that leads to a
// second-level table indexed by the bits after them.
class DecodingTable {
public:
    explicit DecodingTable(unsigned rootBits) : FRootBits(rootBits) {}

    // False when the lengths (each at most 16) over-subscribe the code. A
    // code with room left over is taken: its unused codes decode as errors.
    bool build(const std::uint8_t *lengths, unsigned count);

    // The next symbol, its bits taken; kInvalid for a code the tree does
    // not have. The reader must hold at least 16 bits.
    unsigned decode(BitReader &bits) const
    {
        std::uint32_t entry = FEntries[bits.peek(FRootBits)];
        if (entry & kSubtable) {
            const unsigned extra = (entry >> kLengthShift) & 0x1F;
            entry = FEntries[(entry & kValueMask) + (bits.peek(FRootBits + extra) & ((1u << extra) - 1))];
        }
        const unsigned length = (entry >> kLengthShift) & 0x1F;
        if (length == 0)
            return kInvalid;
        bits.drop(length);
        return entry & kValueMask;
    }

    static constexpr unsigned kInvalid = 0xFFFFFFFF;

private:
    static constexpr std::uint32_t kSubtable = 0x80000000;
    static constexpr unsigned kLengthShift = 20;
    static constexpr std::uint32_t kValueMask = (1u << kLengthShift) - 1;

    unsigned FRootBits;
    std::vector<std::uint32_t> FEntries;
    std::vector<std::uint16_t> FCodes;
    std::vector<std::uint8_t> FSubtableBits;
};

} // namespace sarnith::cabinet::lzx
