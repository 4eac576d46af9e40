#include "cabinet/ReaderSystem.h"

#include "platform/File.h"
#include "platform/IoError.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sarnith::cabinet {

namespace {

// Each open file keeps its own position and reads at it, so that several
// handles on one open cabinet (dups of the caller's descriptor share the
// system's position) never move each other.
struct ReaderFile {
    platform::File file;
    off_t base;
    ReaderSystem *system;
    off_t position = base;
};

ReaderSystem *systemOf(mspack_system *self)
{
    return reinterpret_cast<ReaderSystem *>(self);
}

// The library opens the cabinet it was given to read and the one output file
// to write; nothing else.
platform::File openFor(const ReaderSystem &system, const char *filename, int mode)
{
    if (mode == MSPACK_SYS_OPEN_READ && filename == system.windowPath)
        return platform::File::duplicateRegular(system.windowFd, filename);
    if (mode == MSPACK_SYS_OPEN_WRITE && system.outputFd >= 0 && filename == system.outputPath)
        return platform::File::duplicateRegular(system.outputFd, filename);
    throw platform::IoError(EPERM, filename);
}

mspack_file *sysOpen(mspack_system *self, const char *filename, int mode)
{
    ReaderSystem *system = systemOf(self);
    try {
        const off_t base = mode == MSPACK_SYS_OPEN_READ && filename == system->windowPath ? system->windowBase : 0;
        return reinterpret_cast<mspack_file *>(new ReaderFile{openFor(*system, filename, mode), base, system, base});
    } catch (const platform::IoError &e) {
        system->lastErrno = e.code();
        return nullptr;
    }
}

ReaderFile *fileOf(mspack_file *file)
{
    return reinterpret_cast<ReaderFile *>(file);
}

void sysClose(mspack_file *file)
{
    delete fileOf(file);
}

int sysRead(mspack_file *file, void *buffer, int bytes)
{
    if (!file || bytes < 0)
        return -1;
    ReaderFile *f = fileOf(file);
    int error = 0;
    const std::size_t n = platform::readFullyAt(f->file.handle(), buffer, static_cast<std::size_t>(bytes),
                                                static_cast<std::uint64_t>(f->position), error);
    if (n == 0 && error != 0) {
        f->system->lastErrno = error;
        return -1;
    }
    f->position += static_cast<off_t>(n);
    return static_cast<int>(n);
}

int sysWrite(mspack_file *file, void *buffer, int bytes)
{
    if (!file || bytes < 0)
        return -1;
    int error = 0;
    platform::writeFully(fileOf(file)->file.handle(), buffer, static_cast<std::size_t>(bytes), error);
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
    case MSPACK_SYS_SEEK_END:
        try {
            result = static_cast<off_t>(f->file.size()) + offset;
        } catch (const platform::IoError &) {
            return -1;
        }
        break;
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
