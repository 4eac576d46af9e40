#pragma once

#include "platform/OwnedDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace sarnith::platform {

// A byte file opened with POSIX calls, closed when it goes out of scope.
// Every failure throws IoError with the system's error code.
class File : public OwnedDescriptor {
public:
    enum class Access {
        Read,
        Write,
        ReadWrite
    };

    File() = default;

    // Opens a file that must already exist; never creates one.
    static File openExisting(const std::string &path, Access access);
    // Creates a new empty file, or empties an existing one, for reading and writing.
    static File create(const std::string &path);
    // Creates a new empty file with a unique name of the given prefix in the
    // system's temporary directory (TMPDIR, else /tmp); its path goes to `path`.
    static File createTemporary(const std::string &prefix, std::string &path);
    // Opens an existing regular file. Anything else is refused without
    // waiting on it: a directory with EISDIR, a FIFO, device or socket with
    // EINVAL ("Not a regular file").
    static File openRegular(const std::string &path, Access access);
    // A descriptor of its own for the open file `fd`, refused as openRegular
    // refuses anything but a regular file; `path` names it in messages.
    static File duplicateRegular(int fd, std::string path);
    // Takes over `fd`, an open descriptor; `path` names it in messages.
    static File adopt(int fd, std::string path) { return File(fd, std::move(path)); }

    // Reads until `size` bytes or the end of the file; returns the count read.
    std::size_t read(void *buffer, std::size_t size);
    // The same from `offset`, leaving the file position alone: several
    // threads may read one file this way at once.
    std::size_t readAt(void *buffer, std::size_t size, std::uint64_t offset) const;
    // Writes all `size` bytes or throws; a short write (a full disk, a file
    // size limit) is an error, and what was stored before it stays stored.
    void write(const void *buffer, std::size_t size);
    std::uint64_t seek(std::int64_t offset, int whence);
    std::uint64_t size() const;
    // The permission bits of the open file (read, write, execute, set-id, sticky).
    unsigned permissions() const;
    // Closes the file; a failure to close is reported, and the file counts as closed.
    void close();

private:
    File(int fd, std::string path) : OwnedDescriptor(fd, std::move(path)) {}
    // Throws unless the file is a regular one; takes away O_NONBLOCK.
    static File regularOnly(File file);
};

// Writes `size` bytes to the open file `fd`, writing again where a signal
// cut a write short. Returns the count written: all of it, or fewer with
// `error` set to the system's error code (ENOSPC when a write stored nothing).
std::size_t writeFully(int fd, const void *buffer, std::size_t size, int &error);

// Reads `size` bytes at `offset` of the open file `fd` without moving its
// position, reading again where a signal cut a read short. Returns the count
// read: all of it, fewer at the end of the file (`error` 0), or fewer with
// `error` set to the system's error code.
std::size_t readFullyAt(int fd, void *buffer, std::size_t size, std::uint64_t offset, int &error);

// Tells the system that the open file `fd` will be read from start to end,
// so that it reads ahead further; only advice, nothing fails.
void adviseSequentialRead(int fd);

// Sets the modification and access times of the open file `fd` to
// `seconds` since 1970; returns 0, or the system's error code.
int setFileTime(int fd, std::int64_t seconds);

// The system's temporary directory: TMPDIR, else /tmp.
std::string temporaryDirectory();
// The name of a new private entry there, for mkstemp and mkdtemp to make
// unique: the temporary directory, `prefix` and six X.
std::string temporaryPattern(const std::string &prefix);

// True when `stream` writes to a terminal.
bool streamIsTerminal(std::FILE *stream);

// What kind of file a path names, following symbolic links, and its
// permission bits; throws IoError when it cannot be looked up (a missing
// file, say).
enum class FileKind {
    Regular,
    Directory,
    Other
};
struct FileStatus {
    FileKind kind;
    unsigned permissions;
};
FileStatus fileStatus(const std::string &path);

// True when both paths name the same existing file (same device and inode).
bool sameFile(const std::string &a, const std::string &b);

// The platform's path separator, used wherever a path is formed by concatenation.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// How many bytes at the start of `path` name the root it begins at: 1 for
// "/" on POSIX; on Windows "C:\", "\\server\share\" or their "\\?\"
// forms; 0 for a relative path.
std::size_t rootLength(std::string_view path);

// The file name part of a path: everything after the last separator.
std::string fileNamePart(const std::string &path);
// The directory part of a path including its final separator ("" when none).
std::string directoryPart(const std::string &path);

} // namespace sarnith::platform
