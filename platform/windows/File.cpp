#include "platform/File.h"

#include "platform/IoError.h"
#include "platform/windows/WideText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
    return regularOnly(openExisting(path, access));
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

File File::openExisting(const std::string &path, Access access)
{
    if (path.empty())
        throw IoError(IoOperation::Open, ENOENT, path);
    const DWORD rights = access == Access::Read    ? GENERIC_READ
                         : access == Access::Write ? GENERIC_WRITE
                                                   : GENERIC_READ | GENERIC_WRITE;
    // Others may go on reading, writing and renaming it: the running program's
    // own file is open already.
    const HANDLE handle =
        CreateFileW(windows::widePath(path).c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw IoError(IoOperation::Open, errnoOf(GetLastError()), path);
    const int fd = windows::adoptHandle(handle);
    if (fd < 0)
        throw IoError(IoOperation::Open, EMFILE, path);
    return File(fd, path);
}

File File::create(const std::string &path)
{
    if (path.empty())
        throw IoError(IoOperation::Create, ENOENT, path);
    const HANDLE handle =
        CreateFileW(windows::widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw IoError(IoOperation::Create, errnoOf(GetLastError()), path);
    const int fd = windows::adoptHandle(handle);
    if (fd < 0)
        throw IoError(IoOperation::Create, EMFILE, path);
    return File(fd, path);
}

std::size_t File::read(void *buffer, std::size_t size)
{
    auto *out = static_cast<char *>(buffer);
    const HANDLE handle = handleOf(FFd);
    std::size_t done = 0;
    while (done < size) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(size - done, kPiece));
        if (!ReadFile(handle, out + done, want, &got, nullptr)) {
            const DWORD failure = GetLastError();
            if (failure == ERROR_HANDLE_EOF || failure == ERROR_BROKEN_PIPE)
                break;
            throw IoError(IoOperation::Read, errnoOf(failure), FPath);
        }
        done += got;
        if (got < want)
            break;
    }
    return done;
}

void File::write(const void *buffer, std::size_t size)
{
    int error = 0;
    writeFully(FFd, buffer, size, error);
    if (error != 0)
        throw IoError(IoOperation::Write, error, FPath);
}

std::uint64_t File::seek(std::int64_t offset, int whence)
{
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(handleOf(FFd), distance, &position, method))
        throw IoError(IoOperation::Seek, errnoOf(GetLastError()), FPath);
    return static_cast<std::uint64_t>(position.QuadPart);
}

unsigned File::permissions() const
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handleOf(FFd), &info))
        throwWindowsError(FPath);
    // Windows has the read-only attribute only.
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
}

void adviseSequentialRead(int) {}

bool streamIsTerminal(std::FILE *stream)
{
    return stream && ::_isatty(::_fileno(stream)) != 0;
}

std::string temporaryDirectory()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH)
        return ".";
    std::wstring path(buffer, length);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return windows::utf8Text(path);
}

std::string temporaryPattern(const std::string &prefix)
{
    return temporaryDirectory() + "\\" + prefix + "XXXXXX";
}

FileStatus fileStatus(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(windows::widePath(path).c_str(), GetFileExInfoStandard, &data))
        throw IoError(IoOperation::Inspect, errnoOf(GetLastError()), path);
    const bool directory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool readOnly = data.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    return {directory ? FileKind::Directory : FileKind::Regular, readOnly ? 0555u : 0777u};
}

bool sameFile(const std::string &a, const std::string &b)
{
    auto identity = [](const std::string &path, BY_HANDLE_FILE_INFORMATION &info) {
        const HANDLE handle =
            CreateFileW(windows::widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const bool known = GetFileInformationByHandle(handle, &info);
        CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber
           && ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

std::size_t rootLength(std::string_view path)
{
    const auto slash = [](char c) { return c == '\\' || c == '/'; };
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    std::size_t at = 0;
    // "\\?\" and "\\.\" put the rest of the path as it stands.
    if (path.size() >= 4 && slash(path[0]) && slash(path[1]) && (path[2] == '?' || path[2] == '.') && slash(path[3])) {
        at = 4;
        if (path.size() >= at + 4 && (path.substr(at, 3) == "UNC" || path.substr(at, 3) == "unc")
            && slash(path[at + 3]))
            at += 4; // "\\?\UNC\server\share\"
        else if (path.size() >= at + 2 && letter(path[at]) && path[at + 1] == ':')
            return at + 2 + (path.size() > at + 2 && slash(path[at + 2]) ? 1 : 0);
        else
            return at;
    } else if (path.size() >= 2 && letter(path[0]) && path[1] == ':') {
        return 2 + (path.size() > 2 && slash(path[2]) ? 1 : 0);
    } else if (path.size() >= 2 && slash(path[0]) && slash(path[1])) {
        at = 2; // "\\server\share\"
    } else {
        return !path.empty() && slash(path[0]) ? 1 : 0;
    }
    // The server's name and the share's.
    for (int names = 0; names < 2; ++names) {
        while (at < path.size() && !slash(path[at]))
            ++at;
        if (at < path.size())
            ++at;
    }
    return at;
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
