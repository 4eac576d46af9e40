#include "platform/File.h"

#include "platform/IoError.h"
#include "platform/LFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::platform {

// The most one handle call moves.
constexpr std::size_t kPiece = 1u << 30;

File File::openExisting(const std::string &path, Access access)
{
    if (path.empty())
        throw IoError(IoOperation::Open, ENOENT, path);
    static_assert(int(Access::Read) == OF_READ && int(Access::Write) == OF_WRITE
                  && int(Access::ReadWrite) == OF_READWRITE);
    const HFILE fd = lopen(path.c_str(), int(access));
    if (fd == HFILE_ERROR)
        throwLastError(IoOperation::Open, path);
    return File(fd, path);
}

File File::create(const std::string &path)
{
    if (path.empty())
        throw IoError(IoOperation::Create, ENOENT, path);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throwLastError(IoOperation::Create, path);
    return File(fd, path);
}

File File::createTemporary(const std::string &prefix, std::string &path)
{
    const std::string pattern = temporaryPattern(prefix);
    std::string name = pattern;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throwLastError(IoOperation::Create, pattern);
    path = name;
    return File(fd, path);
}

File File::openRegular(const std::string &path, Access access)
{
    if (path.empty())
        throw IoError(IoOperation::Open, ENOENT, path);
    const int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    // Non-blocking while it is looked at: opening a FIFO for reading would
    // otherwise wait for a writer.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throwLastError(IoOperation::Open, path);
    return regularOnly(File(fd, path));
}

File File::duplicateRegular(int fd, std::string path)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        throwLastError(IoOperation::Open, path);
    return regularOnly(File(copy, std::move(path)));
}

File File::regularOnly(File file)
{
    struct stat st;
    if (::fstat(file.FFd, &st) != 0)
        throwLastError(IoOperation::Inspect, file.FPath);
    if (S_ISDIR(st.st_mode))
        throw IoError(IoOperation::Open, EISDIR, file.FPath);
    if (!S_ISREG(st.st_mode))
        throw IoError(IoOperation::Open, EINVAL, file.FPath, "Not a regular file");
    if (::fcntl(file.FFd, F_SETFL, ::fcntl(file.FFd, F_GETFL) & ~O_NONBLOCK) != 0)
        throwLastError(IoOperation::Open, file.FPath);
    return file;
}

std::size_t File::read(void *buffer, std::size_t size)
{
    // In pieces the handle calls can count; fewer bytes only at the end of the file.
    auto *out = static_cast<char *>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const unsigned want = static_cast<unsigned>(std::min<std::size_t>(size - done, kPiece));
        const unsigned got = lread(FFd, out + done, want);
        if (got == static_cast<unsigned>(-1))
            throwLastError(IoOperation::Read, FPath);
        done += got;
        if (got < want)
            break;
    }
    return done;
}

std::size_t File::readAt(void *buffer, std::size_t size, std::uint64_t offset) const
{
    int error = 0;
    const std::size_t done = readFullyAt(FFd, buffer, size, offset, error);
    if (error != 0)
        throw IoError(IoOperation::Read, error, FPath);
    return done;
}

void adviseSequentialRead(int fd)
{
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::size_t readFullyAt(int fd, void *buffer, std::size_t size, std::uint64_t offset, int &error)
{
    auto *out = static_cast<char *>(buffer);
    std::size_t done = 0;
    error = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void File::write(const void *buffer, std::size_t size)
{
    const auto *in = static_cast<const char *>(buffer);
    for (std::size_t done = 0; done < size;) {
        const unsigned want = static_cast<unsigned>(std::min<std::size_t>(size - done, kPiece));
        // A short count leaves the reason in errno.
        if (lwrite(FFd, in + done, want) != want)
            throwLastError(IoOperation::Write, FPath);
        done += want;
    }
}

std::uint64_t File::seek(std::int64_t offset, int whence)
{
    const std::int64_t pos = llseek(FFd, offset, whence);
    if (pos < 0)
        throwLastError(IoOperation::Seek, FPath);
    return static_cast<std::uint64_t>(pos);
}

std::uint64_t File::size() const
{
    struct stat st;
    if (::fstat(FFd, &st) != 0)
        throwLastError(IoOperation::Inspect, FPath);
    return static_cast<std::uint64_t>(st.st_size);
}

unsigned File::permissions() const
{
    struct stat st;
    if (::fstat(FFd, &st) != 0)
        throwLastError(IoOperation::Inspect, FPath);
    return static_cast<unsigned>(st.st_mode & 07777);
}

void File::close()
{
    if (FFd < 0)
        return;
    const HFILE fd = FFd;
    FFd = -1;
    if (lclose(fd) != 0)
        throwLastError(IoOperation::Close, FPath);
}

std::size_t writeFully(int fd, const void *buffer, std::size_t size, int &error)
{
    const auto *in = static_cast<const char *>(buffer);
    std::size_t done = 0;
    error = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, in + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int setFileTime(int fd, std::int64_t seconds)
{
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

bool streamIsTerminal(std::FILE *stream)
{
    return stream && ::isatty(::fileno(stream)) == 1;
}

std::string temporaryDirectory()
{
    const char *dir = std::getenv("TMPDIR");
    return (dir && *dir) ? dir : "/tmp";
}

std::string temporaryPattern(const std::string &prefix)
{
    std::string pattern = temporaryDirectory();
    if (pattern.back() != kPathSeparator)
        pattern += kPathSeparator;
    return pattern + prefix + "XXXXXX";
}

FileStatus fileStatus(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        throwLastError(IoOperation::Inspect, path);
    const FileKind kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                          : S_ISDIR(st.st_mode) ? FileKind::Directory
                                                : FileKind::Other;
    return {kind, static_cast<unsigned>(st.st_mode & 07777)};
}

bool sameFile(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::size_t rootLength(std::string_view path)
{
    return !path.empty() && path.front() == kPathSeparator ? 1 : 0;
}

std::string fileNamePart(const std::string &path)
{
    auto pos = path.rfind(kPathSeparator);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string directoryPart(const std::string &path)
{
    auto pos = path.rfind(kPathSeparator);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

} // namespace sarnith::platform
