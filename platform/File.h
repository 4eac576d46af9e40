#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sarnith {

// A byte file opened with POSIX calls, closed when it goes out of scope.
// Every failure throws EInOutError with the system's error code.
class File {
public:
    enum class Access { Read, Write, ReadWrite };

    File() = default;
    ~File();
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;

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
    // Takes over `fd`, an open descriptor; `path` names it in messages.
    static File adopt(int fd, std::string path) { return File(fd, std::move(path)); }

    bool isOpen() const { return FFd >= 0; }
    int handle() const { return FFd; }
    const std::string &path() const { return FPath; }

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
    File(int fd, std::string path) : FFd(fd), FPath(std::move(path)) {}

    int FFd = -1;
    std::string FPath;
};

// The system's temporary directory: TMPDIR, else /tmp.
std::string temporaryDirectory();

// What kind of file a path names, following symbolic links, and its
// permission bits; throws EInOutError when it cannot be looked up (a missing
// file, say).
enum class FileKind { Regular, Directory, Other };
struct FileStatus {
    FileKind kind;
    unsigned permissions;
};
FileStatus fileStatus(const std::string &path);

// True when both paths name the same existing file (same device and inode).
bool sameFile(const std::string &a, const std::string &b);

// The platform's path separator, used wherever a path is formed by concatenation.
constexpr char kPathSeparator = '/';

// The file name part of a path: everything after the last separator.
std::string fileNamePart(const std::string &path);
// The directory part of a path including its final separator ("" when none).
std::string directoryPart(const std::string &path);

} // namespace sarnith
