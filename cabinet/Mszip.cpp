#include "cabinet/Mszip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <new>

namespace sarnith::cabinet::mszip {

BlockCompressor::BlockCompressor(Method method, int level) : FMethod(method)
{
    if (method == Method::Libdeflate) {
        FState = libdeflate_alloc_compressor(level);
    } else {
        auto *stream = new z_stream{};
        // Raw deflate, 32 KiB window, the default memory level.
        if (deflateInit2(stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            delete stream;
            stream = nullptr;
        }
        FState = stream;
    }
    if (!FState)
        throw std::bad_alloc();
}

BlockCompressor::~BlockCompressor()
{
    if (FMethod == Method::Libdeflate) {
        libdeflate_free_compressor(static_cast<libdeflate_compressor *>(FState));
    } else {
        auto *stream = static_cast<z_stream *>(FState);
        deflateEnd(stream);
        delete stream;
    }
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

std::size_t BlockCompressor::compress(const std::uint8_t *dictionary, std::size_t dictionarySize,
                                      const std::uint8_t *in, std::size_t inSize, std::uint8_t *out)
{
    const std::size_t stored = inSize + 7;
    std::size_t size = 0; // 0: did not fit, or failed
    if (FMethod == Method::Libdeflate) {
        size = libdeflate_deflate_compress(static_cast<libdeflate_compressor *>(FState), in, inSize, out + 2,
                                           kMaxCompressed - 2);
    } else {
        auto *stream = static_cast<z_stream *>(FState);
        if (deflateReset(stream) != Z_OK)
            return 0;
        if (dictionarySize
            && deflateSetDictionary(stream, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK)
            return 0;
        stream->next_in = const_cast<Bytef *>(in);
        stream->avail_in = static_cast<uInt>(inSize);
        stream->next_out = out + 2;
        stream->avail_out = static_cast<uInt>(kMaxCompressed - 2);
        int rc = deflate(stream, Z_FINISH);
        if (rc == Z_STREAM_END)
            size = kMaxCompressed - 2 - stream->avail_out;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            return 0;
    }
    if (size == 0 || size + 2 >= stored)
        return storeBlock(in, inSize, out);
    out[0] = 'C';
    out[1] = 'K';
    return size + 2;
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
