#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace sarnith::platform {
class File;
}

namespace sarnith::crypto {

class TBlowFish;

constexpr std::size_t kEcbFileChunk = std::size_t(1) << 20;
constexpr std::size_t kEcbFileBuffer = 8 * kEcbFileChunk;
// How many of its first bytes a result's check is shown.
constexpr std::size_t kEcbResultHead = 64;

struct EcbFileRunOptions {
    // Threads enciphering, the calling thread included; 0 takes one per core.
    unsigned threads = 0;
    // Bytes read, enciphered and written at a time: a multiple of 8.
    std::size_t chunk = kEcbFileChunk;
    // Called with the open input before the output is touched; it may throw
    // to refuse the run.
    std::function<void(const platform::File &input)> beforeOutput;
    // The result's first bytes (at most kEcbResultHead) and its size, before
    // it replaces the target; it throws to leave the target as it was.
    std::function<void(std::span<const std::uint8_t> head, std::uint64_t size)> acceptResult;
    // Bytes written so far and the input's size, after each chunk written:
    // called by one thread at a time, whichever writes.
    std::function<void(std::uint64_t written, std::uint64_t total)> progress;
};

// The ECB file run behind the dialogs, setup and the command line. Its bytes
// are those of the component's own ECB file run (the input in 8-byte blocks,
// the last one filled with zero bytes), but it reads and writes a chunk at a
// time and enciphers the chunks on several threads, writing them in order,
// with at most kEcbFileBuffer bytes of chunks held (or two chunks, when
// larger).
//
// Only a regular file is read. Every failure throws IoError; the input
// is opened (for reading and writing, as the component opens it) before the
// output is touched. The output is always written to a new file beside it
// that replaces it once complete, keeping the permissions of the file it
// replaces (the input's, when the output is the input under any name): a
// run that fails leaves it as it was, and a symbolic link or another name of
// some file (a hard link) at the output is replaced, never written through.
void ecbFileRun(const TBlowFish &cipher, bool encrypting, const std::string &inputPath, const std::string &outputPath,
                const EcbFileRunOptions &options = {});

// The same run between two files the caller holds open: `input` is read from
// its start, whatever its position, and the result written at `output`'s
// position. Nothing is opened or looked up by name.
void ecbFileRun(const TBlowFish &cipher, bool encrypting, const platform::File &input, platform::File &output,
                const EcbFileRunOptions &options = {});

} // namespace sarnith::crypto
