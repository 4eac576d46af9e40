#pragma once

#include <cstdint>

namespace sarnith::platform {

// Small handle-based file calls over POSIX descriptors, for the cabinet
// writer's file callbacks: lopen, lread, lwrite, lclose, llseek. They report
// failure by their result (HFILE_ERROR or (unsigned)-1, each call says which)
// and leave the reason in errno.
using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;

// Access modes of lopen; sharing flags in the higher bits are accepted and ignored.
constexpr int OF_READ = 0;
constexpr int OF_WRITE = 1;
constexpr int OF_READWRITE = 2;

// Opens an existing file (never creates one, refuses directories).
HFILE lopen(const char *path, int mode);
// A file's size, last-write time (seconds since 1970) and mode bits (st_mode).
struct LFileInfo {
    std::uint64_t size = 0;
    long long modified = 0;
    unsigned mode = 0;
};

// Opens an existing regular file for reading and takes its information from
// the same handle. Anything else is refused without waiting for a writer: a
// directory with EISDIR, a FIFO, device or socket with EINVAL.
HFILE lopenRegular(const char *path, LFileInfo &info);

// Reads up to `count` bytes, fewer only at the end of the file; (unsigned)-1 on failure.
unsigned lread(HFILE file, void *buffer, unsigned count);
// Writes `count` bytes; returns the count written or (unsigned)-1 on failure.
unsigned lwrite(HFILE file, const void *buffer, unsigned count);
// Closes the handle; 0 on success, HFILE_ERROR otherwise.
HFILE lclose(HFILE file);
// Moves the file position; the new position, or -1 on failure.
std::int64_t llseek(HFILE file, std::int64_t offset, int origin);

// errno of the calling thread: the reason of the last failure.
int lastError();

} // namespace sarnith::platform
