#pragma once

#include <cstdint>

namespace sarnith::crypto {

// The initial values of every Blowfish key schedule: the hexadecimal digits of
// pi's fractional part, 18 words for the P-array followed by 4 x 256 words for
// the S-boxes.
extern const std::uint32_t kBlowfishInitP[18];
extern const std::uint32_t kBlowfishInitS[4][256];

} // namespace sarnith::crypto
