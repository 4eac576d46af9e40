#pragma once

// The checksum of a cabinet's data blocks, which the writer stores and the
// reader checks.

#include <cstddef>
#include <cstdint>

namespace sarnith::cabinet::mszip {

// The cabinet checksum over `size` bytes, continuing from `seed`.
std::uint32_t checksum(const void *data, std::size_t size, std::uint32_t seed);

// The checksum field of a CFDATA record for the given compressed bytes.
std::uint32_t dataBlockChecksum(const std::uint8_t *data, std::uint16_t compressedSize, std::uint16_t uncompressedSize);

} // namespace sarnith::cabinet::mszip
