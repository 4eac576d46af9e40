#include "platform/LFile.h"

#include "platform/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::platform {

HFILE lopen(const char *path, int mode)
{
    int flags = O_CLOEXEC;
    switch (mode & 3) {
    case OF_WRITE:
        flags |= O_WRONLY;
        break;
    case OF_READWRITE:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    int fd = ::open(path, flags);
    if (fd < 0)
        return HFILE_ERROR;
    struct stat st;
    const int failure = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (failure) {
        ::close(fd);
        errno = failure;
        return HFILE_ERROR;
    }
    return fd;
}

HFILE lopenRegular(const char *path, LFileInfo &info)
{
    // Non-blocking, so that a FIFO without a writer is refused rather than waited for.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return HFILE_ERROR;
    struct stat st;
    const int failure = ::fstat(fd, &st) != 0  ? errno
                        : S_ISDIR(st.st_mode)  ? EISDIR
                        : !S_ISREG(st.st_mode) ? EINVAL
                                               : 0;
    if (failure) {
        ::close(fd);
        errno = failure;
        return HFILE_ERROR;
    }
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modified = static_cast<long long>(st.st_mtime);
    info.mode = st.st_mode;
    return fd;
}

unsigned lread(HFILE file, void *buffer, unsigned count)
{
    auto *out = static_cast<char *>(buffer);
    unsigned done = 0;
    while (done < count) {
        ssize_t n = ::read(file, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return static_cast<unsigned>(-1);
        }
        if (n == 0)
            break;
        done += static_cast<unsigned>(n);
    }
    return done;
}

unsigned lwrite(HFILE file, const void *buffer, unsigned count)
{
    int error = 0;
    const auto done = static_cast<unsigned>(writeFully(file, buffer, count, error));
    if (error) {
        errno = error;
        return done ? done : static_cast<unsigned>(-1);
    }
    return done;
}

HFILE lclose(HFILE file)
{
    if (::close(file) != 0 && errno != EINTR)
        return HFILE_ERROR;
    return 0;
}

std::int64_t llseek(HFILE file, std::int64_t offset, int origin)
{
    off_t pos = ::lseek(file, static_cast<off_t>(offset), origin);
    return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
}

int lastError()
{
    return errno;
}

} // namespace sarnith::platform
