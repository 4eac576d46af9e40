#include "cabinet/MszipDecoder.h"

#include <libdeflate.h>
#include <zlib.h>

#include <new>

namespace sarnith::cabinet::mszip {

namespace {

bool hasSignature(const std::uint8_t *in, std::size_t inSize)
{
    return inSize >= 2 && in[0] == 'C' && in[1] == 'K';
}

} // namespace

BlockDecoder::BlockDecoder() : FLibdeflate(libdeflate_alloc_decompressor())
{
    if (!FLibdeflate)
        throw std::bad_alloc();
}

BlockDecoder::~BlockDecoder()
{
    libdeflate_free_decompressor(static_cast<libdeflate_decompressor *>(FLibdeflate));
    if (auto *z = static_cast<z_stream *>(FZlib)) {
        inflateEnd(z);
        delete z;
    }
}

BlockDecoder::Result BlockDecoder::decodeAlone(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out,
                                               std::size_t outSize)
{
    if (!hasSignature(in, inSize))
        return Result::Damaged;
    std::size_t written = 0;
    switch (libdeflate_deflate_decompress(static_cast<libdeflate_decompressor *>(FLibdeflate), in + 2, inSize - 2, out,
                                          outSize, &written)) {
    case LIBDEFLATE_SUCCESS:
        return written == outSize ? Result::Decoded : Result::Damaged;
    case LIBDEFLATE_BAD_DATA:
        return Result::NeedsHistory;
    default: // more output than the block states: no history changes that
        return Result::Damaged;
    }
}

} // namespace sarnith::cabinet::mszip
