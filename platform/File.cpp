#include "platform/File.h"

#include "platform/IoError.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sarnith {

File::~File()
{
    if (FFd >= 0)
        ::close(FFd);
}

File::File(File &&other) noexcept : FFd(other.FFd), FPath(std::move(other.FPath))
{
    other.FFd = -1;
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = other.FFd;
        FPath = std::move(other.FPath);
        other.FFd = -1;
    }
    return *this;
}

static int openFlags(File::Access access)
{
    switch (access) {
    case File::Access::Read:
        return O_RDONLY;
    case File::Access::Write:
        return O_WRONLY;
    case File::Access::ReadWrite:
        break;
    }
    return O_RDWR;
}

File File::openExisting(const std::string &path, Access access)
{
    if (path.empty())
        throw EInOutError(ENOENT, path);
    int fd = ::open(path.c_str(), openFlags(access) | O_CLOEXEC);
    if (fd < 0)
        throwLastError(path);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw EInOutError(EISDIR, path);
    }
    return File(fd, path);
}

File File::create(const std::string &path)
{
    if (path.empty())
        throw EInOutError(ENOENT, path);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throwLastError(path);
    return File(fd, path);
}

File File::createTemporary(const std::string &prefix, std::string &path)
{
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = (dir && *dir) ? dir : "/tmp";
    if (pattern.back() != kPathSeparator)
        pattern += kPathSeparator;
    pattern += prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throwLastError(pattern);
    path.assign(name.data());
    return File(fd, path);
}

std::size_t File::read(void *buffer, std::size_t size)
{
    auto *out = static_cast<char *>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(FFd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwLastError(FPath);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void File::write(const void *buffer, std::size_t size)
{
    const auto *in = static_cast<const char *>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(FFd, in + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwLastError(FPath);
        }
        if (n == 0)
            throw EInOutError(ENOSPC, FPath);
        done += static_cast<std::size_t>(n);
    }
}

std::uint64_t File::seek(std::int64_t offset, int whence)
{
    off_t pos = ::lseek(FFd, static_cast<off_t>(offset), whence);
    if (pos < 0)
        throwLastError(FPath);
    return static_cast<std::uint64_t>(pos);
}

std::uint64_t File::size() const
{
    struct stat st;
    if (::fstat(FFd, &st) != 0)
        throwLastError(FPath);
    return static_cast<std::uint64_t>(st.st_size);
}

void File::close()
{
    if (FFd < 0)
        return;
    int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throwLastError(FPath);
}

bool sameFile(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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

} // namespace sarnith
