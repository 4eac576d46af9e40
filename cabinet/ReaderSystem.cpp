#include "cabinet/ReaderSystem.h"

#include "platform/File.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::cabinet {

namespace {

// Each open file keeps its own position and reads at it, so that several
// handles on one open cabinet (dups of the caller's descriptor share the
// system's position) never move each other.
struct ReaderFile {
    int fd;
    off_t base;
    ReaderSystem *system;
    off_t position = base;
};

ReaderSystem *systemOf(mspack_system *self)
{
    return reinterpret_cast<ReaderSystem *>(self);
}

mspack_file *sysOpen(mspack_system *self, const char *filename, int mode)
{
    ReaderSystem *system = systemOf(self);
    int fd = -1;
    off_t base = 0;
    if (mode == MSPACK_SYS_OPEN_READ) {
        if (filename == system->windowPath) {
            base = system->windowBase;
            fd = system->windowFd >= 0 ? ::fcntl(system->windowFd, F_DUPFD_CLOEXEC, 0)
                                       : ::open(filename, O_RDONLY | O_CLOEXEC);
        } else {
            fd = ::open(filename, O_RDONLY | O_CLOEXEC);
        }
    } else if (mode == MSPACK_SYS_OPEN_WRITE && system->outputFd >= 0 && filename == system->outputPath) {
        fd = ::fcntl(system->outputFd, F_DUPFD_CLOEXEC, 0);
    } else {
        errno = EPERM;
    }
    if (fd < 0) {
        system->lastErrno = errno;
        return nullptr;
    }
    return reinterpret_cast<mspack_file *>(new ReaderFile{fd, base, system, base});
}

ReaderFile *fileOf(mspack_file *file)
{
    return reinterpret_cast<ReaderFile *>(file);
}

void sysClose(mspack_file *file)
{
    if (!file)
        return;
    ::close(fileOf(file)->fd);
    delete fileOf(file);
}

int sysRead(mspack_file *file, void *buffer, int bytes)
{
    if (!file || bytes < 0)
        return -1;
    ReaderFile *f = fileOf(file);
    for (;;) {
        ssize_t n = ::pread(f->fd, buffer, static_cast<std::size_t>(bytes), f->position);
        if (n >= 0) {
            f->position += n;
            return static_cast<int>(n);
        }
        if (errno != EINTR) {
            f->system->lastErrno = errno;
            return -1;
        }
    }
}

int sysWrite(mspack_file *file, void *buffer, int bytes)
{
    if (!file || bytes < 0)
        return -1;
    int error = 0;
    platform::writeFully(fileOf(file)->fd, buffer, static_cast<std::size_t>(bytes), error);
    if (error) {
        fileOf(file)->system->lastErrno = error;
        return -1;
    }
    return bytes;
}

int sysSeek(mspack_file *file, off_t offset, int mode)
{
    if (!file)
        return -1;
    ReaderFile *f = fileOf(file);
    off_t result;
    switch (mode) {
    case MSPACK_SYS_SEEK_START:
        if (offset < 0)
            return -1;
        result = f->base + offset;
        break;
    case MSPACK_SYS_SEEK_CUR:
        result = f->position + offset;
        break;
    case MSPACK_SYS_SEEK_END: {
        struct stat st;
        if (::fstat(f->fd, &st) != 0)
            return -1;
        result = st.st_size + offset;
        break;
    }
    default:
        return -1;
    }
    if (result < f->base) {
        // Never let the library wander in front of the cabinet.
        f->position = f->base;
        return -1;
    }
    f->position = result;
    return 0;
}

off_t sysTell(mspack_file *file)
{
    if (!file)
        return -1;
    return fileOf(file)->position - fileOf(file)->base;
}

void sysMessage(mspack_file *file, const char *format, ...)
{
    if (!file)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fileOf(file)->system->messages.emplace_back(text);
}

void *sysAlloc(mspack_system *, size_t bytes)
{
    return std::malloc(bytes);
}

void sysFree(void *ptr)
{
    std::free(ptr);
}

void sysCopy(void *src, void *dest, size_t bytes)
{
    std::memmove(dest, src, bytes);
}

} // namespace

ReaderSystem::ReaderSystem()
    : base{sysOpen, sysClose, sysRead, sysWrite, sysSeek, sysTell, sysMessage, sysAlloc, sysFree, sysCopy, nullptr}
{
}

} // namespace sarnith::cabinet
