#pragma once

// Length-limited prefix codes for the LZX trees: optimal code lengths by
// package-merge, and the canonical codes readers rebuild from the lengths.

#include <cstdint>

namespace sarnith::cabinet::lzx {

// Lengths of an optimal prefix code of at most `maxLength` bits for the
// `count` frequencies; a symbol of frequency 0 gets length 0. Fewer than two
// used symbols are made two (the first unused ones get length 1), because
// readers reject a code that is not complete.
void codeLengths(const std::uint32_t *freq, unsigned count, unsigned maxLength, std::uint8_t *lengths);

// The canonical codes of the lengths: shorter codes first, and within one
// length in symbol order.
void canonicalCodes(const std::uint8_t *lengths, unsigned count, std::uint16_t *codes);

} // namespace sarnith::cabinet::lzx
