#include "cabinet/FciCallbacks.h"

#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/LFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

void dosDateTime(long long unixSeconds, USHORT &date, USHORT &time)
{
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    const bool known = localtime_r(&t, &local) != nullptr;
    int year = local.tm_year + 1900;
    if (!known || year < 1980) {
        date = (0 << 9) | (1 << 5) | 1; // 1 January 1980
        time = 0;
        return;
    }
    if (year > 2107) {
        date = static_cast<USHORT>((127 << 9) | (12 << 5) | 31);
        time = static_cast<USHORT>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date = static_cast<USHORT>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<USHORT>((local.tm_hour << 11) | (local.tm_min << 5) | (std::min(local.tm_sec, 59) / 2));
}

// A file's cabinet attributes: read-only when the owner may not write it,
// hidden when its name begins with ".", archive for regular files.
static USHORT attributesOf(const std::string &path, const struct stat &st)
{
    USHORT attributes = 0;
    if (!(st.st_mode & S_IWUSR))
        attributes |= _A_RDONLY;
    std::string name = fileNamePart(path);
    if (!name.empty() && name[0] == '.')
        attributes |= _A_HIDDEN;
    if (S_ISREG(st.st_mode))
        attributes |= _A_ARCH;
    return attributes;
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
    *pattribs = attributesOf(pszName, st) & 0x27;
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
