#include "platform/Directory.h"

#include "platform/IoError.h"
#include "platform/windows/HandleCalls.h"
#include "platform/windows/WideText.h"

#include <cerrno>

// What the install engine does in a directory on Windows: children opened
// and made by the directory's handle, never through a reparse point
// (junction or symbolic link) unless asked; what is at a name, looked at
// without following it.

namespace sarnith::platform {

using windows::attributesOf;
using windows::HandleCloser;
using windows::handleOf;
using windows::kDirectoryRights;
using windows::openAt;

EntryStatus Directory::status() const
{
    return windows::statusOfHandle(handleOf(FFd), FPath);
}

std::optional<EntryStatus> Directory::statusAt(const std::string &name) const
{
    int error = 0;
    const HANDLE handle =
        openAt(handleOf(FFd), name, FILE_READ_ATTRIBUTES | READ_CONTROL, FILE_OPEN, FILE_OPEN_REPARSE_POINT, error);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error == ENOENT)
            return std::nullopt;
        throw IoError(IoOperation::Inspect, error, pathOf(name));
    }
    const HandleCloser closer(handle);
    return windows::statusOfHandle(handle, pathOf(name));
}

std::string Directory::readLinkAt(const std::string &name) const
{
    // Reparse points are never followed by their text here.
    throw IoError(IoOperation::Inspect, ELOOP, pathOf(name));
}

bool Directory::isDirectoryAt(const std::string &name) const
{
    int error = 0;
    const HANDLE handle = openAt(handleOf(FFd), name, FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT, error);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error == ENOENT || error == ENOTDIR)
            return false;
        throw IoError(IoOperation::Inspect, error, pathOf(name));
    }
    const HandleCloser closer(handle);
    return (attributesOf(handle) & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Directory Directory::openChild(const std::string &name, bool followLinks) const
{
    int error = 0;
    HANDLE handle = openAt(handleOf(FFd), name, kDirectoryRights, FILE_OPEN,
                           FILE_DIRECTORY_FILE | (followLinks ? 0 : FILE_OPEN_REPARSE_POINT), error);
    if (handle == INVALID_HANDLE_VALUE)
        throw IoError(IoOperation::Open, error, pathOf(name));
    // Opened as itself, a junction or a link to a folder is refused, as a
    // symbolic link is on POSIX.
    if (!followLinks && (attributesOf(handle) & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(handle);
        throw IoError(IoOperation::Open, ELOOP, pathOf(name));
    }
    const int fd = windows::adoptHandle(handle);
    if (fd < 0)
        throw IoError(IoOperation::Open, EMFILE, pathOf(name));
    return Directory(fd, pathOf(name));
}

Directory Directory::makeChild(const std::string &name) const
{
    int error = 0;
    const HANDLE handle = openAt(handleOf(FFd), name, kDirectoryRights, FILE_CREATE,
                                 FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, error);
    if (handle == INVALID_HANDLE_VALUE)
        throw IoError(IoOperation::Create, error, pathOf(name));
    const int fd = windows::adoptHandle(handle);
    if (fd < 0)
        throw IoError(IoOperation::Create, EMFILE, pathOf(name));
    return Directory(fd, pathOf(name));
}

std::optional<File> Directory::createUnnamed(mode_t) const
{
    // Windows has no file without a name: the engine writes under a hidden
    // name and renames.
    return std::nullopt;
}

Directory::LinkResult Directory::linkUnnamed(const File &, const std::string &) const
{
    return LinkResult::Unsupported;
}

void Directory::syncFileSystem() const
{
    // A user cannot flush a whole volume on Windows: each file is flushed
    // by settleFile() before it is closed. The directory's own entries are
    // flushed where the system lets us.
    FlushFileBuffers(handleOf(FFd));
}

void settleFile(File &file)
{
    if (!FlushFileBuffers(handleOf(file.handle())))
        throw IoError(IoOperation::Flush, windows::errnoOf(GetLastError()), file.path());
}

std::uint64_t Directory::availableBytes() const
{
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(windows::widePath(FPath.empty() ? "." : FPath).c_str(), &available, nullptr, nullptr))
        throw IoError(IoOperation::Inspect, windows::errnoOf(GetLastError()), FPath);
    return available.QuadPart;
}

std::optional<std::uint64_t> fileSizeLimit()
{
    return std::nullopt; // Windows limits a process's file sizes in no way of its own
}

bool ownedLinksMayBeFollowed()
{
    return false;
}

PathWalk pathWalk(const std::string &path)
{
    PathWalk walk;
    std::wstring wide = windows::wideText(path.empty() ? "." : path);
    // Absolute, with "." and ".." resolved as text, as Windows resolves them
    // in every path anyway.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size != 0) {
        std::wstring full(size, L'\0');
        const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
        if (length != 0 && length < size) {
            full.resize(length);
            wide = full;
        }
    }
    std::string text = windows::utf8Text(wide);
    for (char &c : text)
        if (c == '/')
            c = '\\';
    const std::size_t root = rootLength(text);
    walk.base = root ? text.substr(0, root) : ".";
    if (!walk.base.empty() && walk.base.back() != '\\')
        walk.base += '\\';
    std::size_t start = root;
    while (start <= text.size()) {
        std::size_t end = text.find('\\', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            walk.parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return walk;
}

} // namespace sarnith::platform
