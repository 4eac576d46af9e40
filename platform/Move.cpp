#include "platform/Move.h"

#include "platform/IoError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sarnith {

namespace {

// Closes the descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Throws the current errno for `path` after removing `partial`, keeping the
// errno of the failure rather than that of the clean-up.
[[noreturn]] void failAndRemove(const std::string &path, const std::string &partial)
{
    const int error = errno;
    ::unlink(partial.c_str());
    throw EInOutError(error, path);
}

void copyData(int in, int out, const std::string &to)
{
    // The kernel copies within itself where it can; otherwise a plain loop.
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            failAndRemove(to, to);
        break;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failAndRemove(to, to);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                failAndRemove(to, to);
            }
            done += put;
        }
    }
}

void copyRegularFile(const std::string &to, int in, const struct stat &st)
{
    Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        throwLastError(to);
    copyData(in, out.fd, to);
    // The owner can only be kept by a privileged mover; the mode after it,
    // since a change of owner clears the set-id bits.
    (void)!::fchown(out.fd, st.st_uid, st.st_gid);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out.fd, st.st_mode & 07777) != 0 || ::futimens(out.fd, times) != 0 || ::fsync(out.fd) != 0)
        failAndRemove(to, to);
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0)
        failAndRemove(to, to);
}

void copyAcross(const std::string &from, const std::string &to)
{
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        throwLastError(from);
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(static_cast<std::size_t>(st.st_size) + 1);
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0)
            throwLastError(from);
        if (static_cast<std::size_t>(length) >= target.size())
            throw EInOutError(EAGAIN, from); // the link changed while it was read
        target[static_cast<std::size_t>(length)] = '\0';
        if (::symlink(target.data(), to.c_str()) != 0)
            throwLastError(to);
    } else if (S_ISREG(st.st_mode)) {
        Fd in{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        if (in.fd < 0)
            throwLastError(from);
        if (::fstat(in.fd, &st) != 0)
            throwLastError(from);
        copyRegularFile(to, in.fd, st);
    } else {
        // Folders and special files do not cross filesystems.
        throw EInOutError(EXDEV, from);
    }
    if (::unlink(from.c_str()) != 0)
        failAndRemove(from, to);
}

} // namespace

void moveFileNoReplace(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EINVAL) {
        // A filesystem without the no-replace rename: a new link never
        // replaces either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) != 0)
                failAndRemove(from, to);
            return;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            throwLastError(to);
    } else if (errno != EXDEV) {
        throwLastError(errno == ENOENT ? from : to);
    }
    copyAcross(from, to);
}

} // namespace sarnith
