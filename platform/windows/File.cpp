#include "platform/File.h"

#include "platform/IoError.h"
#include "platform/windows/WideText.h"

#include <algorithm>
#include <cerrno>
#include <io.h>

namespace sarnith::platform {

using windows::errnoOf;
using windows::handleOf;

namespace {

// The most one ReadFile or WriteFile moves.
constexpr std::size_t kPiece = 1u << 30;

[[noreturn]] void throwWindowsError(const std::string &path)
{
    throw IoError(errnoOf(GetLastError()), path);
}

} // namespace

File File::openRegular(const std::string &path, Access access)
{
    if (path.empty())
        throw IoError(ENOENT, path);
    const DWORD rights = access == Access::Read    ? GENERIC_READ
                         : access == Access::Write ? GENERIC_WRITE
                                                   : GENERIC_READ | GENERIC_WRITE;
    // Others may go on reading, writing and renaming it: the running program's
    // own file is open already.
    const HANDLE handle =
        CreateFileW(windows::widePath(path).c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throwWindowsError(path);
    const int fd = windows::adoptHandle(handle);
    if (fd < 0)
        throw IoError(EMFILE, path);
    return regularOnly(File(fd, path));
}

File File::duplicateRegular(int fd, std::string path)
{
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handleOf(fd), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        throwWindowsError(path);
    const int own = windows::adoptHandle(copy);
    if (own < 0)
        throw IoError(EMFILE, path);
    return regularOnly(File(own, std::move(path)));
}

File File::regularOnly(File file)
{
    const HANDLE handle = handleOf(file.FFd);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK)
        throw IoError(EINVAL, file.FPath, "Not a regular file");
    if (!GetFileInformationByHandle(handle, &info))
        throwWindowsError(file.FPath);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw IoError(EISDIR, file.FPath);
    return file;
}

std::size_t File::readAt(void *buffer, std::size_t size, std::uint64_t offset) const
{
    int error = 0;
    const std::size_t done = readFullyAt(FFd, buffer, size, offset, error);
    if (error != 0)
        throw IoError(error, FPath);
    return done;
}

std::uint64_t File::size() const
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(FFd), &size))
        throwWindowsError(FPath);
    return static_cast<std::uint64_t>(size.QuadPart);
}

void File::close()
{
    if (FFd < 0)
        return;
    const int fd = FFd;
    FFd = -1;
    if (::_close(fd) != 0)
        throw IoError(errno, FPath);
}

std::size_t readFullyAt(int fd, void *buffer, std::size_t size, std::uint64_t offset, int &error)
{
    auto *out = static_cast<char *>(buffer);
    const HANDLE handle = handleOf(fd);
    std::size_t done = 0;
    error = 0;
    while (done < size) {
        // A read at its own offset: several threads read one file at once.
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(size - done, kPiece));
        if (!ReadFile(handle, out + done, want, &got, &at)) {
            const DWORD failure = GetLastError();
            if (failure != ERROR_HANDLE_EOF)
                error = errnoOf(failure);
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::size_t writeFully(int fd, const void *buffer, std::size_t size, int &error)
{
    const auto *in = static_cast<const char *>(buffer);
    const HANDLE handle = handleOf(fd);
    std::size_t done = 0;
    error = 0;
    while (done < size) {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min(size - done, kPiece));
        if (!WriteFile(handle, in + done, want, &written, nullptr)) {
            error = errnoOf(GetLastError());
            break;
        }
        if (written == 0) {
            error = ENOSPC;
            break;
        }
        done += written;
    }
    return done;
}

int setFileTime(int fd, std::int64_t seconds)
{
    // 100-nanosecond steps since 1601.
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL;
    FILETIME when;
    when.dwLowDateTime = static_cast<DWORD>(ticks);
    when.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return SetFileTime(handleOf(fd), nullptr, &when, &when) ? 0 : errnoOf(GetLastError());
}

std::string fileNamePart(const std::string &path)
{
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string directoryPart(const std::string &path)
{
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

} // namespace sarnith::platform
