#include "platform/Directory.h"

#include "platform/IoError.h"
#include "platform/Random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace sarnith::platform {

namespace {

FileIdentity identityOfStat(const struct stat &st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string uniqueSuffix()
{
    unsigned char bytes[6];
    systemRandomBytes(bytes, sizeof bytes);
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return text;
}

} // namespace

FileIdentity identityOf(const File &file)
{
    struct stat st;
    if (::fstat(file.handle(), &st) != 0)
        throwLastError(IoOperation::Inspect, file.path());
    return identityOfStat(st);
}

Directory Directory::open(const std::string &path)
{
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throwLastError(IoOperation::Open, path);
    return Directory(fd, path);
}

Directory Directory::makePrivate(const std::string &prefix)
{
    std::string pattern = temporaryDirectory();
    if (pattern.back() != kPathSeparator)
        pattern += kPathSeparator;
    pattern += prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) // mode 0700
        throwLastError(IoOperation::Create, pattern);
    const std::string path(name.data());
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        ::rmdir(path.c_str());
        throw IoError(IoOperation::Open, error, path);
    }
    return Directory(fd, path);
}

Directory Directory::duplicate() const
{
    const int fd = ::fcntl(FFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        throwLastError(IoOperation::Open, FPath);
    return Directory(fd, FPath);
}

Directory openFolder(const std::string &path, const FileIdentity &expected)
{
    Directory folder = Directory::open(path);
    if (expected.known() && folder.identity() != expected)
        throw IoError(IoOperation::Open, ESTALE, path);
    return folder;
}

FileIdentity Directory::identity() const
{
    struct stat st;
    if (::fstat(FFd, &st) != 0)
        throwLastError(IoOperation::Inspect, FPath);
    return identityOfStat(st);
}

std::string Directory::pathOf(const std::string &name) const
{
    if (FPath.empty())
        return name;
    return FPath.back() == kPathSeparator ? FPath + name : FPath + kPathSeparator + name;
}

Directory Directory::openChild(const std::string &name, bool followLinks) const
{
    const int fd = ::openat(FFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        throwLastError(IoOperation::Open, pathOf(name));
    return Directory(fd, pathOf(name));
}

Directory Directory::makeChild(const std::string &name) const
{
    if (::mkdirat(FFd, name.c_str(), 0777) != 0)
        throwLastError(IoOperation::Create, pathOf(name));
    return openChild(name);
}

File Directory::openRegular(const std::string &name) const
{
    const std::string path = pathOf(name);
    if (name.empty())
        throw IoError(IoOperation::Open, ENOENT, path);
    // Non-blocking while it is looked at: opening a FIFO for reading would
    // otherwise wait for a writer.
    const int fd = ::openat(FFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throwLastError(IoOperation::Open, path);
    File file = File::adopt(fd, path);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throwLastError(IoOperation::Inspect, path);
    if (S_ISDIR(st.st_mode))
        throw IoError(IoOperation::Open, EISDIR, path);
    if (!S_ISREG(st.st_mode))
        throw IoError(IoOperation::Open, EINVAL, path, "Not a regular file");
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        throwLastError(IoOperation::Open, path);
    return file;
}

File Directory::createHidden(const std::string &stem, std::string &name, mode_t mode) const
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Short enough for any directory entry, whatever the stem.
        name = "." + stem.substr(0, 64) + "." + uniqueSuffix() + ".part";
        const int fd = ::openat(FFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return File::adopt(fd, pathOf(name));
        if (errno != EEXIST)
            throwLastError(IoOperation::Create, pathOf(name));
    }
    throw IoError(IoOperation::Create, EEXIST, pathOf(name));
}

void Directory::rename(const std::string &from, const std::string &to) const
{
    renameInto(from, *this, to);
}

void Directory::renameInto(const std::string &from, const Directory &target, const std::string &to) const
{
    if (::renameat(FFd, from.c_str(), target.FFd, to.c_str()) != 0)
        throwLastError(IoOperation::Rename, target.pathOf(to));
}

std::optional<FileIdentity> Directory::identityAt(const std::string &name) const
{
    struct stat st;
    if (::fstatat(FFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return identityOfStat(st);
}

bool Directory::isDirectoryAt(const std::string &name) const
{
    struct stat st;
    return ::fstatat(FFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool Directory::removeIfSame(const std::string &name, const FileIdentity &identity, bool directory) const
{
    // The name is looked at and removed through the same directory handle;
    // what another run put there has another identity and stays.
    if (identityAt(name) != identity)
        return false;
    return ::unlinkat(FFd, name.c_str(), directory ? AT_REMOVEDIR : 0) == 0;
}

void Directory::syncFileSystem() const
{
    if (::syncfs(FFd) != 0)
        throwLastError(IoOperation::Flush, FPath);
}

std::uint64_t Directory::availableBytes() const
{
    struct statvfs st;
    if (::fstatvfs(FFd, &st) != 0)
        throwLastError(IoOperation::Inspect, FPath);
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::optional<std::uint64_t> fileSizeLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

} // namespace sarnith::platform
