#include "cabinet/MszipDecoder.h"

#include <zlib.h>

#include <new>

// The decoding of a block that refers back into the blocks before it, shared
// by the libdeflate and the zlib-only builds of the decoder.

namespace sarnith::cabinet::mszip {

namespace {

constexpr std::size_t kWindow = 32768;

} // namespace

bool BlockDecoder::decodeWithHistory(const std::uint8_t *history, std::size_t historySize, const std::uint8_t *in,
                                     std::size_t inSize, std::uint8_t *out, std::size_t outSize)
{
    if (inSize < 2 || in[0] != 'C' || in[1] != 'K')
        return false;
    auto *z = static_cast<z_stream *>(FZlib);
    if (!z) {
        z = new z_stream{};
        if (inflateInit2(z, -15) != Z_OK) {
            delete z;
            throw std::bad_alloc();
        }
        FZlib = z;
    } else if (inflateReset(z) != Z_OK) {
        return false;
    }
    if (historySize > kWindow) {
        history += historySize - kWindow;
        historySize = kWindow;
    }
    if (historySize > 0 && inflateSetDictionary(z, history, static_cast<uInt>(historySize)) != Z_OK)
        return false;
    z->next_in = const_cast<Bytef *>(in + 2);
    z->avail_in = static_cast<uInt>(inSize - 2);
    z->next_out = out;
    z->avail_out = static_cast<uInt>(outSize);
    return inflate(z, Z_FINISH) == Z_STREAM_END && z->avail_out == 0;
}

} // namespace sarnith::cabinet::mszip
