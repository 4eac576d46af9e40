#pragma once

// The MSZIP block compressor. Its check on its own output and the blocks'
// checksum have headers of their own (the reader needs only the checksum).
#include "cabinet/BlockChecksum.h"
#include "cabinet/DeflateCheck.h"

#include <cstddef>
#include <cstdint>

namespace sarnith::cabinet::mszip {

// An MSZIP data block holds at most 32 KiB of input and at most 32 KiB + 12
// bytes of output: "CK" followed by one complete deflate stream.
constexpr std::size_t kBlockSize = 32768;
constexpr std::size_t kMaxCompressed = kBlockSize + 12;

enum class Method {
    // zlib, each block primed with the previous block of the folder as its
    // dictionary (the decoder keeps its window across blocks).
    ZlibDictionary,
    // libdeflate, each block on its own.
    Libdeflate,
};

// Compresses one block at a time; one instance per thread.
class BlockCompressor {
public:
    // `probe`: a block whose bytes look random is stored without trying to
    // deflate it (libdeflate only).
    BlockCompressor(Method method, int level, bool probe = false);
    ~BlockCompressor();
    BlockCompressor(const BlockCompressor &) = delete;
    BlockCompressor &operator=(const BlockCompressor &) = delete;

    // Writes the MSZIP block for `in` (at most kBlockSize bytes) to `out`
    // (kMaxCompressed bytes) and returns its size. `dictionary` is the
    // folder's data just before `in` (empty at a folder's start); the
    // libdeflate method ignores it. A block that does not shrink is stored.
    // Returns 0 only if the compressor fails.
    std::size_t compress(const std::uint8_t *dictionary, std::size_t dictionarySize, const std::uint8_t *in,
                         std::size_t inSize, std::uint8_t *out);

private:
    std::size_t compressZlib(const std::uint8_t *dictionary, std::size_t dictionarySize, const std::uint8_t *in,
                             std::size_t inSize, std::uint8_t *out);

    Method FMethod;
    int FLevel;
    bool FProbe;
    void *FState = nullptr;
    void *FZlib = nullptr; // zlib stream: the method itself, or libdeflate's fallback
};

// True when the bytes are spread so evenly over all 256 values that deflate
// could hardly shrink them (already-compressed data): a byte histogram, far
// cheaper than trying.
bool looksIncompressible(const std::uint8_t *in, std::size_t size);

// The block as "CK" and stored deflate data; returns its size.
std::size_t storeBlock(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out);

} // namespace sarnith::cabinet::mszip
