#pragma once

#include <cstddef>
#include <cstdint>

namespace sarnith::cabinet::mszip {

// Decodes MSZIP data blocks: "CK" and one deflate stream that may refer back
// into the 32 KiB of the folder's data before it. One instance per thread.
class BlockDecoder {
public:
    BlockDecoder();
    ~BlockDecoder();
    BlockDecoder(const BlockDecoder &) = delete;
    BlockDecoder &operator=(const BlockDecoder &) = delete;

    enum class Result {
        Decoded,
        NeedsHistory, // refers back before its own start, or is damaged
        Damaged,
    };

    // Decodes the block without history (libdeflate) into exactly `outSize`
    // bytes. A block that refers back past its own start cannot be told from
    // a damaged one here: both come back as NeedsHistory.
    Result decodeAlone(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out, std::size_t outSize);

    // Decodes the block with the folder's preceding bytes as its window
    // (zlib primed with them); false when the block is damaged.
    bool decodeWithHistory(const std::uint8_t *history, std::size_t historySize, const std::uint8_t *in,
                           std::size_t inSize, std::uint8_t *out, std::size_t outSize);

private:
    void *FLibdeflate = nullptr; // the decoder of blocks alone (a zlib stream where libdeflate is not built in)
    void *FZlib = nullptr;       // made on first use: most blocks never need it
};

} // namespace sarnith::cabinet::mszip
