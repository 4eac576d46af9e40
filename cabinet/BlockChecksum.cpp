#include "cabinet/BlockChecksum.h"

#include "cabinet/LittleEndian.h"

namespace sarnith::cabinet::mszip {

std::uint32_t checksum(const void *data, std::size_t size, std::uint32_t seed)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    std::uint32_t sum = seed;
    for (std::size_t words = size / 4; words; --words, p += 4)
        sum ^= getLe32(p);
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
    std::uint8_t sizes[4];
    putLe16(sizes, compressedSize);
    putLe16(sizes + 2, uncompressedSize);
    return checksum(sizes, 4, checksum(data, compressedSize, 0));
}

} // namespace sarnith::cabinet::mszip
