#include "cabinet/Mszip.h"

#include "cabinet/DeflateCheck.h"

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

BlockCompressor::BlockCompressor(Method method, int level, bool probe) : FMethod(method), FLevel(level), FProbe(probe)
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

} // namespace sarnith::cabinet::mszip
