#pragma once

#include <cstddef>
#include <string>

namespace sarnith::crypto {

class TBlowFish;

// The ECB file run behind the dialogs, setup and the command line. Its bytes
// are those of the component's own ECB file run (the input in 8-byte blocks,
// the last one filled with zero bytes), but it reads and writes
// kEcbFileChunk bytes at a time and enciphers the chunks on several threads,
// writing them in order. At most kEcbFileBuffer bytes of chunks are held.
//
// Only a regular file is read. Every failure throws EInOutError; the input
// is opened (for reading and writing, as the component opens it) before the
// output is touched. An output that is the input itself, under any name, is
// written to a new file beside it that replaces it, with its permissions,
// once complete: a run that fails leaves it as it was, and another name of
// the input (a hard link) is not written through.
//
// `threads` counts the calling thread; 0 takes one per core.
constexpr std::size_t kEcbFileChunk = std::size_t(1) << 20;
constexpr std::size_t kEcbFileBuffer = 8 * kEcbFileChunk;

void ecbFileRun(const TBlowFish &cipher, bool encrypting, const std::string &inputPath,
                const std::string &outputPath, unsigned threads = 0);

} // namespace sarnith::crypto
