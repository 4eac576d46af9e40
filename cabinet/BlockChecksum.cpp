#include "cabinet/BlockChecksum.h"

namespace sarnith::cabinet::mszip {

std::uint32_t checksum(const void *data, std::size_t size, std::uint32_t seed)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    std::uint32_t sum = seed;
    for (std::size_t words = size / 4; words; --words, p += 4)
        sum ^= std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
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

std::uint32_t dataBlockChecksum(const std::uint8_t *data, std::uint16_t compressedSize, std::uint16_t uncompressedSize)
{
    const std::uint8_t sizes[4] = {
        static_cast<std::uint8_t>(compressedSize), static_cast<std::uint8_t>(compressedSize >> 8),
        static_cast<std::uint8_t>(uncompressedSize), static_cast<std::uint8_t>(uncompressedSize >> 8)};
    return checksum(sizes, 4, checksum(data, compressedSize, 0));
}

} // namespace sarnith::cabinet::mszip
