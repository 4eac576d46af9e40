#include "cabinet/FciCallbacks.h"

#include "platform/DosAttributes.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/LFile.h"
#include "platform/ReplacingFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sarnith::cabinet::callbacks {

constexpr std::uint64_t kAdviseFrom = 1u << 20;

int filePlaced(CCAB *, char *, long, BOOL, void *)
{
    return 0;
}

void *alloc(ULONG cb)
{
    return std::malloc(cb ? cb : 1);
}

void free(void *memory)
{
    std::free(memory);
}

INT_PTR open(char *pszFile, int oflag, int, int *err, void *)
{
    platform::HFILE handle = platform::lopen(pszFile, oflag);
    if (handle == platform::HFILE_ERROR)
        *err = platform::lastError();
    return handle;
}

namespace {

// Before any other call on the source, its real position catches up with the
// one the interface was told, and the remembered length is dropped.
bool settle(INT_PTR hf, void *pv)
{
    auto *session = static_cast<Session *>(pv);
    if (!session || hf != session->source)
        return true;
    const bool atEnd = session->sourceAtEnd;
    session->source = -1;
    session->sourceAtEnd = false;
    return !atEnd || platform::llseek(static_cast<platform::HFILE>(hf), 0, FCI_SEEK_END) != -1;
}

} // namespace

UINT read(INT_PTR hf, void *memory, UINT cb, int *err, void *pv)
{
    if (!settle(hf, pv)) {
        *err = platform::lastError();
        return static_cast<UINT>(-1);
    }
    UINT n = platform::lread(static_cast<platform::HFILE>(hf), memory, cb);
    if (n != cb)
        *err = platform::lastError();
    return n;
}

UINT write(INT_PTR hf, void *memory, UINT cb, int *err, void *)
{
    UINT n = platform::lwrite(static_cast<platform::HFILE>(hf), memory, cb);
    if (n != cb)
        *err = platform::lastError();
    return n;
}

int close(INT_PTR hf, int *err, void *pv)
{
    if (auto *session = static_cast<Session *>(pv); session && hf == session->source)
        session->source = -1;
    int result = platform::lclose(static_cast<platform::HFILE>(hf));
    if (result != 0)
        *err = platform::lastError();
    return result;
}

long seek(INT_PTR hf, long dist, int seektype, int *err, void *pv)
{
    // The source has not been read from yet: its start and its end are known.
    auto *session = static_cast<Session *>(pv);
    if (session && hf == session->source && dist == 0 && (seektype == FCI_SEEK_SET || seektype == FCI_SEEK_END)) {
        session->sourceAtEnd = seektype == FCI_SEEK_END;
        return session->sourceAtEnd ? session->sourceSize : 0;
    }
    if (!settle(hf, pv)) {
        *err = platform::lastError();
        return -1;
    }
    std::int64_t pos = platform::llseek(static_cast<platform::HFILE>(hf), dist, seektype);
    if (pos == -1)
        *err = platform::lastError();
    return static_cast<long>(pos);
}

int remove(char *pszFile, int *, void *)
{
    return platform::deleteFile(pszFile) ? 0 : platform::lastError();
}

BOOL getTempFile(char *pszTempName, int cbTempName, void *)
{
    std::string path;
    try {
        platform::File file = platform::File::createTemporary("tp", path);
        file.close();
    } catch (const platform::IoError &) {
        return 0;
    }
    if (cbTempName <= 0 || path.size() >= static_cast<std::size_t>(cbTempName)) {
        platform::deleteFile(path);
        return 0;
    }
    std::memcpy(pszTempName, path.c_str(), path.size() + 1);
    return 1;
}

long status(UINT typeStatus, ULONG cb1, ULONG cb2, void *pv)
{
    auto *session = static_cast<Session *>(pv);
    if (!session)
        return 0;
    // A block read is reported before its compressed size is known (0); the
    // report of a file placed carries its size twice.
    if (typeStatus == statusFile && cb1 == 0 && cb2 > 0 && session->blockRead)
        session->blockRead(cb2);
    return session->cancelled && session->cancelled() ? -1 : 0;
}

INT_PTR getOpenInfo(char *pszName, USHORT *pdate, USHORT *ptime, USHORT *pattribs, int *err, void *pv)
{
    // One handle gives both the information and the data; only regular files
    // are stored, so a FIFO or a device never blocks or feeds the run.
    platform::LFileInfo info;
    platform::HFILE handle = platform::lopenRegular(pszName, info);
    if (handle == platform::HFILE_ERROR) {
        *err = platform::lastError();
        return -1;
    }
    auto *session = static_cast<Session *>(pv);
    if (session)
        session->times.dosDateTime(info.modified, *pdate, *ptime);
    else
        platform::dosDateTime(info.modified, *pdate, *ptime);
    *pattribs = platform::dosAttributes(platform::fileNamePart(pszName), info.mode) & 0x27;
    // Read-ahead advice pays only for files that take many reads.
    if (info.size > kAdviseFrom)
        platform::adviseSequentialRead(handle);
    if (session) {
        session->source = handle;
        session->sourceSize = static_cast<long>(info.size);
        session->sourceAtEnd = false;
    }
    return handle;
}

HFCI create(ERF &erf, CCAB &ccab, Session *session)
{
    return FCICreate(&erf, filePlaced, alloc, free, open, read, write, close, seek, remove, getTempFile, &ccab,
                     session);
}

} // namespace sarnith::cabinet::callbacks
