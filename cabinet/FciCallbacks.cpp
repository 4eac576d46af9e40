#include "cabinet/FciCallbacks.h"

#include "platform/DosAttributes.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/LFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::cabinet::callbacks {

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
    HFILE handle = lopen(pszFile, oflag);
    if (handle == HFILE_ERROR)
        *err = lastError();
    return handle;
}

UINT read(INT_PTR hf, void *memory, UINT cb, int *err, void *)
{
    UINT n = lread(static_cast<HFILE>(hf), memory, cb);
    if (n != cb)
        *err = lastError();
    return n;
}

UINT write(INT_PTR hf, void *memory, UINT cb, int *err, void *)
{
    UINT n = lwrite(static_cast<HFILE>(hf), memory, cb);
    if (n != cb)
        *err = lastError();
    return n;
}

int close(INT_PTR hf, int *err, void *)
{
    int result = lclose(static_cast<HFILE>(hf));
    if (result != 0)
        *err = lastError();
    return result;
}

long seek(INT_PTR hf, long dist, int seektype, int *err, void *)
{
    std::int64_t pos = llseek(static_cast<HFILE>(hf), dist, seektype);
    if (pos == -1)
        *err = lastError();
    return static_cast<long>(pos);
}

int remove(char *pszFile, int *, void *)
{
    return ::unlink(pszFile) == 0 ? 0 : lastError();
}

BOOL getTempFile(char *pszTempName, int cbTempName, void *)
{
    std::string path;
    try {
        File file = File::createTemporary("tp", path);
        file.close();
    } catch (const EInOutError &) {
        return 0;
    }
    if (cbTempName <= 0 || path.size() >= static_cast<std::size_t>(cbTempName)) {
        ::unlink(path.c_str());
        return 0;
    }
    std::memcpy(pszTempName, path.c_str(), path.size() + 1);
    return 1;
}

long status(UINT, ULONG, ULONG, void *)
{
    return 0;
}

INT_PTR getOpenInfo(char *pszName, USHORT *pdate, USHORT *ptime, USHORT *pattribs, int *err, void *)
{
    // The file's information comes through a handle of its own; the data is
    // then read through a fresh one, read sequentially from its start.
    HFILE probe = lopen(pszName, OF_READ);
    if (probe == HFILE_ERROR) {
        *err = lastError();
        return -1;
    }
    struct stat st;
    if (::fstat(probe, &st) != 0) {
        *err = lastError();
        lclose(probe);
        return -1;
    }
    dosDateTime(static_cast<long long>(st.st_mtime), *pdate, *ptime);
    *pattribs = dosAttributes(fileNamePart(pszName), st.st_mode) & 0x27;
    lclose(probe);
    HFILE handle = lopen(pszName, OF_READ);
    if (handle == HFILE_ERROR)
        *err = lastError();
    else
        ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    return handle;
}

HFCI create(ERF &erf, CCAB &ccab)
{
    return FCICreate(&erf, filePlaced, alloc, free, open, read, write, close, seek, remove, getTempFile, &ccab,
                     nullptr);
}

} // namespace sarnith::cabinet::callbacks
