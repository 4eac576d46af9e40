#include "platform/CopyAcross.h"

#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/Random.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sarnith::platform {

namespace {

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The copy in the target folder while it is written: a file without a name
// (O_TMPFILE) where the filesystem has them, which nothing can see and which
// vanishes with the process, otherwise a hidden name of its own. It takes the
// target name only through place(), never replacing; until then, and when
// it is given up, it is removed.
class NewCopy {
public:
    NewCopy(int folder, std::string name) : FFolder(folder), FName(std::move(name))
    {
        FFd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (FFd >= 0)
            return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throwLastError(IoOperation::Create, FName);
        for (int attempt = 0; FFd < 0; ++attempt) {
            unsigned char random[6];
            systemRandomBytes(random, sizeof random);
            char hidden[32];
            std::snprintf(hidden, sizeof hidden, ".sarnith-move-%02x%02x%02x%02x%02x%02x", random[0], random[1],
                          random[2], random[3], random[4], random[5]);
            FFd = ::openat(folder, hidden, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (FFd >= 0)
                FHidden = hidden;
            else if (errno != EEXIST || attempt == 100)
                throwLastError(IoOperation::Create, FName);
        }
    }
    ~NewCopy()
    {
        if (!FPlaced && !FHidden.empty())
            ::unlinkat(FFolder, FHidden.c_str(), 0);
        if (FFd >= 0)
            ::close(FFd);
    }
    NewCopy(const NewCopy &) = delete;
    NewCopy &operator=(const NewCopy &) = delete;

    int fd() const { return FFd; }

    // Gives the finished copy its name, failing with EEXIST when it is taken.
    void place()
    {
        if (FHidden.empty()) {
            char self[40];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", FFd);
            if (::linkat(AT_FDCWD, self, FFolder, FName.c_str(), AT_SYMLINK_FOLLOW) != 0
                && (errno != ENOENT || ::linkat(FFd, "", FFolder, FName.c_str(), AT_EMPTY_PATH) != 0))
                throwLastError(IoOperation::Link, FName);
        } else if (::renameat2(FFolder, FHidden.c_str(), FFolder, FName.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL || ::linkat(FFolder, FHidden.c_str(), FFolder, FName.c_str(), 0) != 0)
                throwLastError(IoOperation::Rename, FName);
            ::unlinkat(FFolder, FHidden.c_str(), 0);
        }
        FPlaced = true;
    }

    // Takes the name away again, if it still names this copy.
    void unplace()
    {
        struct stat mine, named;
        if (FPlaced && ::fstat(FFd, &mine) == 0 && ::fstatat(FFolder, FName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(mine, named))
            ::unlinkat(FFolder, FName.c_str(), 0);
        FPlaced = false;
    }

private:
    int FFolder;
    std::string FName;
    std::string FHidden;
    int FFd = -1;
    bool FPlaced = false;
};

void failIfCancelled(const std::function<bool()> &cancelled, const std::string &name)
{
    if (cancelled && cancelled())
        throw IoError(IoOperation::Write, ECANCELED, name);
}

// Copies to the end of `in`; the count of bytes copied.
std::uint64_t copyData(int in, int out, const std::string &name, const std::function<bool()> &cancelled)
{
    std::uint64_t copied = 0;
    // The kernel copies within itself where it can; otherwise a plain loop.
    for (;;) {
        failIfCancelled(cancelled, name);
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 8 << 20, 0);
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0)
            return copied;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            throwLastError(IoOperation::Write, name);
        break;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        failIfCancelled(cancelled, name);
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return copied;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwLastError(IoOperation::Read, name);
        }
        int error = 0;
        if (writeFully(out, buffer.data(), static_cast<std::size_t>(got), error) != static_cast<std::size_t>(got))
            throw IoError(IoOperation::Write, error, name);
        copied += static_cast<std::uint64_t>(got);
    }
}

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the file open as `in`, of which `before` was seen when its copy
// began and `copied` bytes were copied, has been written to since: a
// download still in progress, say. Asked of the descriptor, so a name
// pointed elsewhere meanwhile does not hide it.
bool changedSince(int in, const struct stat &before, std::uint64_t copied, const std::string &name)
{
    struct stat now;
    if (::fstat(in, &now) != 0)
        throwLastError(IoOperation::Inspect, name);
    return now.st_size != before.st_size || copied != static_cast<std::uint64_t>(before.st_size)
           || !sameTime(now.st_ctim, before.st_ctim) || !sameTime(now.st_mtim, before.st_mtim);
}

// The source goes only while its name is still the file that was copied;
// otherwise, or when it cannot go, the copy goes instead.
void removeSource(int from, const std::string &fromName, const struct stat &copied, NewCopy *copy, int to,
                  const std::string &toName)
{
    struct stat now;
    int error = 0;
    if (::fstatat(from, fromName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        error = errno;
    else if (!sameFile(now, copied))
        error = ESTALE;
    else if (::unlinkat(from, fromName.c_str(), 0) != 0)
        error = errno;
    if (!error)
        return;
    if (copy)
        copy->unplace();
    else
        ::unlinkat(to, toName.c_str(), 0);
    throw IoError(IoOperation::Remove, error, fromName);
}

void copyLink(int from, const std::string &fromName, const struct stat &st, int to, const std::string &toName)
{
    std::vector<char> target(static_cast<std::size_t>(st.st_size) + 1);
    const ssize_t length = ::readlinkat(from, fromName.c_str(), target.data(), target.size());
    if (length < 0)
        throwLastError(IoOperation::Read, fromName);
    if (static_cast<std::size_t>(length) >= target.size())
        throw IoError(IoOperation::Read, EAGAIN, fromName); // the link changed while it was read
    target[static_cast<std::size_t>(length)] = '\0';
    // A link is made whole in one call, and never over an existing name.
    if (::symlinkat(target.data(), to, toName.c_str()) != 0)
        throwLastError(IoOperation::Create, toName);
    removeSource(from, fromName, st, nullptr, to, toName);
}

} // namespace

bool copyAcross(int from, const std::string &fromName, int to, const std::string &toName,
                const std::function<bool()> &cancelled)
{
    struct stat st;
    if (::fstatat(from, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        throwLastError(IoOperation::Inspect, fromName);
    if (S_ISLNK(st.st_mode)) {
        copyLink(from, fromName, st, to, toName);
        return true;
    }
    // Not blocking on a pipe put in its place meanwhile; only a regular file
    // is copied.
    const int source = ::openat(from, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0)
        throwLastError(IoOperation::Open, fromName);
    const File in = File::adopt(source, fromName);
    if (::fstat(in.handle(), &st) != 0)
        throwLastError(IoOperation::Inspect, fromName);
    if (!S_ISREG(st.st_mode))
        throw IoError(IoOperation::Rename, EXDEV, fromName); // folders and special files do not cross filesystems

    NewCopy copy(to, toName);
    const std::uint64_t copied = copyData(in.handle(), copy.fd(), toName, cancelled);
    // The owner can only be kept by a privileged mover; the mode after it,
    // since a change of owner clears the set-id bits.
    (void)!::fchown(copy.fd(), st.st_uid, st.st_gid);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(copy.fd(), st.st_mode & 07777) != 0 || ::futimens(copy.fd(), times) != 0 || ::fsync(copy.fd()) != 0)
        throwLastError(IoOperation::SetAttributes, toName);
    failIfCancelled(cancelled, toName);
    copy.place();
    if (::fsync(to) != 0) {
        const int error = errno;
        copy.unplace();
        throw IoError(IoOperation::Flush, error, toName);
    }
    // Written to since the copy began: the copy may lack the end, so neither
    // is given up.
    if (changedSince(in.handle(), st, copied, fromName))
        return false;
    removeSource(from, fromName, st, &copy, to, toName);
    return true;
}

} // namespace sarnith::platform
