#include "platform/Directory.h"

#include "platform/IoError.h"
#include "platform/Random.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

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

EntryStatus statusOf(const struct stat &st)
{
    return {identityOfStat(st), static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid),
            static_cast<std::uint32_t>(st.st_mode)};
}

// Opens `name` in `directory` refusing every symbolic link on the way:
// openat2 with RESOLVE_NO_SYMLINKS, or O_NOFOLLOW where the kernel (or a
// filter in front of it) has no openat2.
int openWithoutLinks(int directory, const char *name, int flags)
{
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, directory, name, &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG))
        return static_cast<int>(fd);
#endif
    return ::openat(directory, name, flags | O_NOFOLLOW);
}

} // namespace

bool EntryStatus::isLink() const
{
    return S_ISLNK(mode);
}

bool EntryStatus::isDirectory() const
{
    return S_ISDIR(mode);
}

bool EntryStatus::writableByOthers() const
{
    if (mode & S_IWOTH)
        return true;
    return (mode & S_IWGRP) && group != 0 && group != static_cast<std::uint32_t>(::getegid());
}

bool EntryStatus::ownedByUsOrAdministrator() const
{
    return owner == 0 || owner == static_cast<std::uint32_t>(::geteuid());
}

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
    const std::string pattern = temporaryPattern(prefix);
    std::string path = pattern;
    if (!::mkdtemp(path.data())) // mode 0700
        throwLastError(IoOperation::Create, pattern);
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

EntryStatus Directory::status() const
{
    struct stat st;
    if (::fstat(FFd, &st) != 0)
        throwLastError(IoOperation::Inspect, FPath);
    return statusOf(st);
}

std::optional<EntryStatus> Directory::statusAt(const std::string &name) const
{
    struct stat st;
    if (::fstatat(FFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return statusOf(st);
}

std::string Directory::readLinkAt(const std::string &name) const
{
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(FFd, name.c_str(), text.data(), text.size());
        if (n < 0)
            throwLastError(IoOperation::Inspect, pathOf(name));
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

Directory Directory::openChild(const std::string &name, bool followLinks) const
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const int fd = followLinks ? ::openat(FFd, name.c_str(), kFlags) : openWithoutLinks(FFd, name.c_str(), kFlags);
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

File Directory::openPlainFile(const std::string &name) const
{
    const std::string path = pathOf(name);
    if (name.empty())
        throw IoError(IoOperation::Open, ENOENT, path);
    struct stat before;
    if (::fstatat(FFd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0)
        throwLastError(IoOperation::Inspect, path);
    if (S_ISLNK(before.st_mode))
        throw IoError(IoOperation::Open, ELOOP, path);
    if (S_ISDIR(before.st_mode))
        throw IoError(IoOperation::Open, EISDIR, path);
    if (!S_ISREG(before.st_mode))
        throw IoError(IoOperation::Open, EINVAL, path, "Not a regular file");
    // Swapped for something else since: whatever it is, it was opened without
    // following a link or waiting, and is refused unless it is the same file.
    const int fd = ::openat(FFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throwLastError(IoOperation::Open, path);
    File file = File::adopt(fd, path);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throwLastError(IoOperation::Inspect, path);
    if (!S_ISREG(st.st_mode) || identityOfStat(st) != identityOfStat(before))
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

File Directory::createExclusive(const std::string &name, mode_t mode) const
{
    const int fd = ::openat(FFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throwLastError(IoOperation::Create, pathOf(name));
    return File::adopt(fd, pathOf(name));
}

std::optional<File> Directory::createUnnamed(mode_t mode) const
{
    const int fd = ::openat(FFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0)
        return File::adopt(fd, FPath);
    // Filesystems without it say so in different words; kernels that do not
    // know the flag see a directory opened for writing.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        return std::nullopt;
    throwLastError(IoOperation::Create, FPath);
}

Directory::LinkResult Directory::linkUnnamed(const File &file, const std::string &name) const
{
    // By the descriptor itself where the process may (it needs the right to
    // read any file, or a kernel that allows it for a file it made), else
    // through its entry in /proc. Which one works is a fact of the process.
    static std::atomic<bool> byDescriptorRefused{false};
    if (!byDescriptorRefused.load(std::memory_order_relaxed)) {
        if (::linkat(file.handle(), "", FFd, name.c_str(), AT_EMPTY_PATH) == 0)
            return LinkResult::Linked;
        if (errno == EEXIST)
            return LinkResult::Exists;
        if (errno != ENOENT && errno != EPERM)
            throwLastError(IoOperation::Link, pathOf(name));
        byDescriptorRefused.store(true, std::memory_order_relaxed);
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(file.handle());
    if (::linkat(AT_FDCWD, proc.c_str(), FFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return LinkResult::Linked;
    if (errno == EEXIST)
        return LinkResult::Exists;
    if (errno == ENOENT || errno == EPERM || errno == EACCES)
        return LinkResult::Unsupported;
    throwLastError(IoOperation::Link, pathOf(name));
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

void settleFile(File &)
{
    // syncFileSystem() flushes it with every other file of its filesystem.
}

bool ownedLinksMayBeFollowed()
{
    return true;
}

PathWalk pathWalk(const std::string &path)
{
    PathWalk walk;
    walk.base = !path.empty() && path.front() == kPathSeparator ? "/" : ".";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(kPathSeparator, start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            walk.parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return walk;
}

} // namespace sarnith::platform
