#include "cabinet/Mszip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace sarnith::cabinet::mszip {

namespace {

constexpr double kIncompressibleBits = 7.99;

z_stream *newZlibStream(int level)
{
    auto *stream = new z_stream{};
    // Raw deflate, 32 KiB window, the default memory level.
    if (deflateInit2(stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete stream;
        throw std::bad_alloc();
    }
    return stream;
}

} // namespace

BlockCompressor::BlockCompressor(Method method, int level, bool probe)
    : FMethod(method), FLevel(level), FProbe(probe)
{
    if (method == Method::Libdeflate) {
        FState = libdeflate_alloc_compressor(level);
        if (!FState)
            throw std::bad_alloc();
    } else {
        FZlib = newZlibStream(level > 9 ? 9 : level);
    }
}

BlockCompressor::~BlockCompressor()
{
    if (FState)
        libdeflate_free_compressor(static_cast<libdeflate_compressor *>(FState));
    if (auto *stream = static_cast<z_stream *>(FZlib)) {
        deflateEnd(stream);
        delete stream;
    }
}

bool looksIncompressible(const std::uint8_t *in, std::size_t size)
{
    // Too little to judge: a short block costs little to try.
    if (size < 4096)
        return false;
    std::uint32_t counts[256] = {};
    for (std::size_t i = 0; i < size; ++i)
        ++counts[in[i]];
    // The order-0 entropy in bits per byte; deflate's Huffman codes alone
    // cannot go below it, and such data seldom repeats itself.
    double bits = 0;
    for (std::uint32_t count : counts)
        if (count)
            bits -= count * std::log2(double(count) / double(size));
    return bits / double(size) > kIncompressibleBits;
}

std::size_t storeBlock(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out)
{
    // One stored block holds up to 65535 bytes, more than a data block's input.
    out[0] = 'C';
    out[1] = 'K';
    out[2] = 0x01; // final block, stored
    out[3] = static_cast<std::uint8_t>(inSize);
    out[4] = static_cast<std::uint8_t>(inSize >> 8);
    out[5] = static_cast<std::uint8_t>(~inSize);
    out[6] = static_cast<std::uint8_t>(~inSize >> 8);
    if (inSize)
        std::memcpy(out + 7, in, inSize);
    return inSize + 7;
}

// Deflate data after "CK" at out + 2; 0 when it does not fit or fails.
std::size_t BlockCompressor::compressZlib(const std::uint8_t *dictionary, std::size_t dictionarySize,
                                          const std::uint8_t *in, std::size_t inSize, std::uint8_t *out)
{
    if (!FZlib)
        FZlib = newZlibStream(FLevel > 9 ? 9 : FLevel);
    auto *stream = static_cast<z_stream *>(FZlib);
    if (deflateReset(stream) != Z_OK)
        return 0;
    if (dictionarySize && deflateSetDictionary(stream, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK)
        return 0;
    stream->next_in = const_cast<Bytef *>(in);
    stream->avail_in = static_cast<uInt>(inSize);
    stream->next_out = out + 2;
    stream->avail_out = static_cast<uInt>(kMaxCompressed - 2);
    if (deflate(stream, Z_FINISH) != Z_STREAM_END)
        return 0;
    return kMaxCompressed - 2 - stream->avail_out;
}

std::size_t BlockCompressor::compress(const std::uint8_t *dictionary, std::size_t dictionarySize,
                                      const std::uint8_t *in, std::size_t inSize, std::uint8_t *out)
{
    const std::size_t stored = inSize + 7;
    std::size_t size = 0; // 0: did not fit, or failed
    out[0] = 'C';
    out[1] = 'K';
    if (FMethod == Method::Libdeflate && FProbe && looksIncompressible(in, inSize))
        return storeBlock(in, inSize, out);
    if (FMethod == Method::Libdeflate) {
        size = libdeflate_deflate_compress(static_cast<libdeflate_compressor *>(FState), in, inSize, out + 2,
                                           kMaxCompressed - 2);
        // libdeflate writes an empty distance code for a block without
        // matches; zlib never does, so it takes over such a block.
        if (size && size + 2 < stored && !strictlyDecodable(out, size + 2))
            size = compressZlib(dictionary, dictionarySize, in, inSize, out);
    } else {
        size = compressZlib(dictionary, dictionarySize, in, inSize, out);
    }
    if (size == 0 || size + 2 >= stored)
        return storeBlock(in, inSize, out);
    return size + 2;
}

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
const std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4,  4,  5,  5,  6,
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

std::uint32_t checksum(const void *data, std::size_t size, std::uint32_t seed)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    std::uint32_t sum = seed;
    for (std::size_t words = size / 4; words; --words, p += 4)
        sum ^= std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
               | std::uint32_t(p[3]) << 24;
    // The trailing bytes go in from the high end: the format's own quirk.
    std::uint32_t tail = 0;
    switch (size % 4) {
    case 3:
        tail |= std::uint32_t(*p++) << 16;
        [[fallthrough]];
    case 2:
        tail |= std::uint32_t(*p++) << 8;
        [[fallthrough]];
    case 1:
        tail |= *p++;
        break;
    default:
        break;
    }
    return sum ^ tail;
}

std::uint32_t dataBlockChecksum(const std::uint8_t *data, std::uint16_t compressedSize,
                                std::uint16_t uncompressedSize)
{
    const std::uint8_t sizes[4] = {static_cast<std::uint8_t>(compressedSize),
                                   static_cast<std::uint8_t>(compressedSize >> 8),
                                   static_cast<std::uint8_t>(uncompressedSize),
                                   static_cast<std::uint8_t>(uncompressedSize >> 8)};
    return checksum(sizes, 4, checksum(data, compressedSize, 0));
}

} // namespace sarnith::cabinet::mszip
