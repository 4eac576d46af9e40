#include "cabinet/DeflateCheck.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace sarnith::cabinet::mszip {

namespace {

// Reads a deflate stream LSB first from a buffer followed by at least 16
// zero bytes, so that every refill may load a whole word. Reading more than
// eight bytes past the data sets `overrun` and yields zero bits.
class BitReader {
public:
    BitReader(const std::uint8_t *padded, std::size_t size) : FData(padded), FSize(size) {}

    std::uint32_t peek(unsigned count)
    {
        refill();
        return static_cast<std::uint32_t>(FBits & ((std::uint64_t(1) << count) - 1));
    }
    // At most the bits of the last peek.
    void skip(unsigned count)
    {
        FBits >>= count;
        FCount -= count;
    }
    std::uint32_t get(unsigned count)
    {
        std::uint32_t value = peek(count);
        skip(count);
        return value;
    }
    void alignToByte()
    {
        refill();
        skip(FCount % 8);
    }
    // Skips whole bytes after alignment.
    bool skipBytes(std::size_t count)
    {
        std::size_t position = (FPos * 8 - FCount) / 8 + count;
        FBits = 0;
        FCount = 0;
        FPos = position;
        return position <= FSize;
    }
    // True when nothing past the data was consumed.
    bool withinData() const { return !overrun && FPos * 8 - FCount <= FSize * 8; }

    bool overrun = false;

private:
    void refill()
    {
        if (FCount > 56)
            return;
        if (FPos > FSize + 8) {
            overrun = true;
            FBits = 0;
            FCount = 64;
            return;
        }
        std::uint64_t word;
        std::memcpy(&word, FData + FPos, 8);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        FBits |= word << FCount;
        FPos += (63 - FCount) / 8;
        FCount |= 56;
    }

    const std::uint8_t *FData;
    std::size_t FSize;
    std::size_t FPos = 0;
    std::uint64_t FBits = 0;
    unsigned FCount = 0;
};

constexpr unsigned kMaxBits = 15;
constexpr unsigned kPrimaryBits = 10;
constexpr std::uint32_t kLongCode = 0xFFFFFFFF;

// A complete canonical Huffman code: codes of up to kPrimaryBits bits are
// looked up at once (symbol in the low 16 bits, length above), longer ones
// are decoded bit by bit.
class HuffmanTable {
public:
    // False for an empty, incomplete or over-subscribed code.
    bool build(const std::uint8_t *lengths, unsigned count)
    {
        unsigned lengthCount[kMaxBits + 1] = {};
        for (unsigned i = 0; i < count; ++i)
            ++lengthCount[lengths[i]];
        lengthCount[0] = 0;
        // The Kraft sum must be exactly one.
        std::uint32_t kraft = 0;
        for (unsigned bits = 1; bits <= kMaxBits; ++bits)
            kraft += lengthCount[bits] << (kMaxBits - bits);
        if (kraft != (1u << kMaxBits))
            return false;
        unsigned offset[kMaxBits + 2] = {};
        for (unsigned bits = 1; bits <= kMaxBits; ++bits)
            offset[bits + 1] = offset[bits] + lengthCount[bits];
        for (unsigned bits = 0; bits <= kMaxBits; ++bits)
            FCount[bits] = static_cast<std::uint16_t>(lengthCount[bits]);
        unsigned nextCode[kMaxBits + 1] = {};
        unsigned code = 0;
        for (unsigned bits = 1; bits <= kMaxBits; ++bits) {
            code = (code + lengthCount[bits - 1]) << 1;
            nextCode[bits] = code;
        }
        for (auto &entry : FPrimary)
            entry = kLongCode;
        for (unsigned symbol = 0; symbol < count; ++symbol) {
            unsigned bits = lengths[symbol];
            if (!bits)
                continue;
            FSorted[offset[bits]++] = static_cast<std::uint16_t>(symbol);
            unsigned c = nextCode[bits]++;
            if (bits > kPrimaryBits)
                continue;
            unsigned reversed = 0;
            for (unsigned i = 0; i < bits; ++i)
                reversed |= ((c >> i) & 1) << (bits - 1 - i);
            for (unsigned index = reversed; index < (1u << kPrimaryBits); index += 1u << bits)
                FPrimary[index] = symbol | (bits << 16);
        }
        return true;
    }
    unsigned decode(BitReader &in) const
    {
        std::uint32_t peeked = in.peek(kMaxBits);
        std::uint32_t entry = FPrimary[peeked & ((1u << kPrimaryBits) - 1)];
        if (entry != kLongCode) {
            in.skip(entry >> 16);
            return entry & 0xFFFF;
        }
        // Canonical decoding, one bit at a time.
        int code = 0, first = 0, index = 0;
        for (unsigned bits = 1; bits <= kMaxBits; ++bits) {
            code |= static_cast<int>((peeked >> (bits - 1)) & 1);
            int count = FCount[bits];
            if (code - count < first) {
                in.skip(bits);
                return FSorted[index + (code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        in.skip(kMaxBits + 1); // cannot happen for a complete code
        return 0xFFFF;
    }

private:
    std::uint32_t FPrimary[1u << kPrimaryBits];
    std::uint16_t FCount[kMaxBits + 1];
    std::uint16_t FSorted[288];
};

const std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const std::uint8_t kPrecodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Tables {
    HuffmanTable literals, distances, precode;
};

bool walkSymbols(BitReader &in, const HuffmanTable &literals, const HuffmanTable &distances)
{
    for (;;) {
        unsigned symbol = literals.decode(in);
        if (in.overrun)
            return false;
        if (symbol < 256)
            continue;
        if (symbol == 256)
            return true;
        symbol -= 257;
        if (symbol >= 29)
            return false;
        in.skip(kLengthExtra[symbol]);
        unsigned distance = distances.decode(in);
        if (distance >= 30)
            return false;
        in.skip(kDistanceExtra[distance]);
    }
}

} // namespace

bool strictlyDecodable(const std::uint8_t *block, std::size_t size)
{
    if (size < 3 || block[0] != 'C' || block[1] != 'K')
        return false;
    // The tables are large; each thread keeps its own.
    thread_local std::unique_ptr<Tables> dynamicTables, fixedStorage;
    thread_local bool fixedBuilt = false;
    if (!dynamicTables) {
        dynamicTables = std::make_unique<Tables>();
        fixedStorage = std::make_unique<Tables>();
    }
    Tables &tables = *dynamicTables, &fixedTables = *fixedStorage;
    thread_local std::vector<std::uint8_t> padded;
    padded.assign(size - 2 + 16, 0);
    std::memcpy(padded.data(), block + 2, size - 2);
    BitReader in(padded.data(), size - 2);
    bool final = false;
    while (!final) {
        final = in.get(1);
        unsigned type = in.get(2);
        if (type == 0) {
            in.alignToByte();
            unsigned length = in.get(16), complement = in.get(16);
            if (length != (~complement & 0xFFFF) || !in.skipBytes(length))
                return false;
        } else if (type == 1) {
            if (!fixedBuilt) {
                std::uint8_t lengths[288];
                std::memset(lengths, 8, 144);
                std::memset(lengths + 144, 9, 112);
                std::memset(lengths + 256, 7, 24);
                std::memset(lengths + 280, 8, 8);
                std::uint8_t distanceLengths[32];
                std::memset(distanceLengths, 5, 32);
                fixedTables.literals.build(lengths, 288);
                fixedTables.distances.build(distanceLengths, 32);
                fixedBuilt = true;
            }
            // Only a block that is followed by another needs walking to its end.
            if (!final && !walkSymbols(in, fixedTables.literals, fixedTables.distances))
                return false;
        } else if (type == 2) {
            unsigned literalCount = in.get(5) + 257, distanceCount = in.get(5) + 1, precodeCount = in.get(4) + 4;
            if (literalCount > 286 || distanceCount > 30)
                return false;
            std::uint8_t precodeLengths[19] = {};
            for (unsigned i = 0; i < precodeCount; ++i)
                precodeLengths[kPrecodeOrder[i]] = static_cast<std::uint8_t>(in.get(3));
            if (!tables.precode.build(precodeLengths, 19))
                return false;
            std::uint8_t lengths[286 + 30];
            unsigned total = literalCount + distanceCount, i = 0;
            while (i < total) {
                unsigned symbol = tables.precode.decode(in);
                if (in.overrun)
                    return false;
                if (symbol < 16) {
                    lengths[i++] = static_cast<std::uint8_t>(symbol);
                    continue;
                }
                unsigned repeat;
                std::uint8_t value = 0;
                if (symbol == 16) {
                    if (i == 0)
                        return false;
                    value = lengths[i - 1];
                    repeat = 3 + in.get(2);
                } else if (symbol == 17) {
                    repeat = 3 + in.get(3);
                } else {
                    repeat = 11 + in.get(7);
                }
                if (i + repeat > total)
                    return false;
                std::memset(lengths + i, value, repeat);
                i += repeat;
            }
            if (!tables.literals.build(lengths, literalCount)
                || !tables.distances.build(lengths + literalCount, distanceCount))
                return false;
            if (!final && !walkSymbols(in, tables.literals, tables.distances))
                return false;
        } else {
            return false;
        }
        if (in.overrun)
            return false;
    }
    return in.withinData();
}

} // namespace sarnith::cabinet::mszip
