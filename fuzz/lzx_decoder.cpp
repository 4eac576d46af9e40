// Our LZX decoder on hostile streams: whatever the bytes, each frame either
// decodes to exactly the size asked for or is refused with a reason, and
// nothing is read or written outside the decoder's buffers (the sanitizers
// watch). After a refusal every later frame is refused too.
//
// Input: one byte of settings, then frames, each as
//   2 bytes (little-endian): bit 15 a full 32 KiB frame, else 1 + the low
//       15 bits (a short frame, the stream's last one);
//   2 bytes: n, then n bytes (fewer when the input ends): the compressed data.
//   [0] the window: 2^(15 + n mod 7)

#include "FuzzSupport.h"

#include "cabinet/LzxDecoder.h"

#include <algorithm>

using namespace sarnith::cabinet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *input, std::size_t size)
{
    if (size < 1)
        return 0;
    static lzx::Decoder decoder; // reused, as the reader reuses it from folder to folder
    decoder.start(lzx::kMinWindowBits + input[0] % 7);
    bool refused = false;
    for (std::size_t at = 1; at + 4 <= size;) {
        const unsigned stated = input[at] | unsigned(input[at + 1]) << 8;
        const std::size_t frameSize = stated & 0x8000 ? lzx::kFrameSize : 1 + (stated & 0x7FFF);
        const std::size_t length = std::min<std::size_t>(input[at + 2] | unsigned(input[at + 3]) << 8, size - at - 4);
        at += 4;
        const lzx::Decoder::Frame frame = decoder.decodeFrame({input + at, length}, frameSize);
        at += length;
        if (frame.error) {
            refused = true;
            continue;
        }
        FUZZ_CHECK(!refused, "a frame decoded after the stream was refused");
        FUZZ_CHECK(frame.data.size() == frameSize, "a frame of another size");
    }
    return 0;
}
