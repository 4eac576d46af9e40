#pragma once

// What the fuzz targets share: a private scratch directory per process, the
// input written to a file there (the readers take paths), a walk of what a
// run left behind, and a check that fails loudly so that libFuzzer keeps the
// input that broke it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::fuzz {

// This process's scratch directory (in /dev/shm when there is one, else
// TMPDIR), made on first use and removed at exit. Writes there are limited to
// a few MiB a file, failing like a full disk, so that a cabinet whose few
// bytes promise gigabytes stays cheap.
const std::string &scratch();

// Writes `size` bytes to `path`, replacing what was there.
void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size);
void writeFile(const std::string &path, std::string_view text);

// Removes everything below `directory` (which stays, empty), write-protected
// files and folders included.
void emptyDirectory(const std::string &directory);
// Every path below `directory`, relative to it, "/"-separated, links not followed.
std::vector<std::string> listTree(const std::string &directory);

[[noreturn]] void violated(const char *condition, const char *file, int line, const std::string &detail);

} // namespace sarnith::fuzz

// A property that must hold for every input: abort (and keep the input) when it does not.
#define FUZZ_CHECK(condition, detail)                                                                                  \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::sarnith::fuzz::violated(#condition, __FILE__, __LINE__, (detail));                                       \
    } while (0)
