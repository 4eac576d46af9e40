// The block decoder where libdeflate is not at hand (the Windows stub): zlib
// decodes every block. Built instead of MszipDecoder.cpp; the decoding with
// history is MszipHistory.cpp's, as in the libdeflate build.

#include "cabinet/MszipDecoder.h"

#include <zlib.h>

#include <initializer_list>
#include <new>

namespace sarnith::cabinet::mszip {

BlockDecoder::BlockDecoder()
{
    auto *z = new z_stream{};
    if (inflateInit2(z, -15) != Z_OK) {
        delete z;
        throw std::bad_alloc();
    }
    FLibdeflate = z; // the stream for blocks decoded alone
}

BlockDecoder::~BlockDecoder()
{
    for (void *stream : {FLibdeflate, FZlib})
        if (auto *z = static_cast<z_stream *>(stream)) {
            inflateEnd(z);
            delete z;
        }
}

BlockDecoder::Result BlockDecoder::decodeAlone(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out,
                                               std::size_t outSize)
{
    if (inSize < 2 || in[0] != 'C' || in[1] != 'K')
        return Result::Damaged;
    auto *z = static_cast<z_stream *>(FLibdeflate);
    if (inflateReset(z) != Z_OK)
        return Result::Damaged;
    z->next_in = const_cast<Bytef *>(in + 2);
    z->avail_in = static_cast<uInt>(inSize - 2);
    z->next_out = out;
    z->avail_out = static_cast<uInt>(outSize);
    const int result = inflate(z, Z_FINISH);
    if (result == Z_STREAM_END)
        return z->avail_out == 0 ? Result::Decoded : Result::Damaged;
    // More output than the block states: no history changes that.
    if (z->avail_out == 0)
        return Result::Damaged;
    // A distance back past the block's start reads as damage here, as it does
    // to libdeflate: the caller tries again with the history.
    return Result::NeedsHistory;
}

} // namespace sarnith::cabinet::mszip
