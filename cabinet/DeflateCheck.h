#pragma once

// The writer's check on its own deflate streams before a block is stored.

#include <cstddef>
#include <cstdint>

namespace sarnith::cabinet::mszip {

// True when every Huffman code of the block's deflate stream is complete.
// Some readers (libmspack, hence cabextract) refuse a code with no symbols,
// which deflate itself allows for the distances of a block without matches.
// The stream comes from a compressor: its symbols are decoded only as far as
// needed to reach the header of the final deflate block.
bool strictlyDecodable(const std::uint8_t *block, std::size_t size);

} // namespace sarnith::cabinet::mszip
