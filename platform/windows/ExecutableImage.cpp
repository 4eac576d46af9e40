#include "platform/ExecutableImage.h"

#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/PortableExecutable.h"
#include "platform/windows/WideText.h"

#include <algorithm>
#include <optional>

namespace sarnith::platform {

std::string runningExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return windows::utf8Text(path);
        }
        path.resize(path.size() * 2);
    }
}

namespace {

// The end of a PE image as its headers describe it: the furthest of the
// headers, the sections' data and the symbol table with its strings.
// Whatever follows is the overlay, appended to the program.
std::uint64_t imageSize(int fd, std::uint64_t fileSize)
{
    const std::optional<PeSectionTable> table = readPeSectionTable(fd, 0xFFFF);
    if (!table)
        return 0;
    std::uint64_t end = table->offset + table->rows.size();
    if (end > fileSize)
        return 0;
    for (std::size_t i = 0; i < table->count(); ++i) {
        const std::uint64_t size = table->rawSize(i), offset = table->rawOffset(i);
        if (size == 0)
            continue;
        if (offset > fileSize || size > fileSize - offset)
            return 0;
        end = std::max(end, offset + size);
    }
    if (table->symbols != 0) {
        const std::uint64_t strings = table->symbols + 18ULL * table->symbolCount;
        unsigned char length[4];
        int error = 0;
        if (strings > fileSize || readFullyAt(fd, length, sizeof length, strings, error) != sizeof length
            || peUint32(length) > fileSize - strings)
            return 0;
        end = std::max(end, strings + peUint32(length));
    }
    return end;
}

} // namespace

std::uint64_t executableImageSize(const std::string &path)
{
    try {
        const File file = File::openRegular(path, File::Access::Read);
        return executableImageSize(file.handle());
    } catch (const IoError &) {
        return 0;
    }
}

std::uint64_t executableImageSize(int fd)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(windows::handleOf(fd), &size))
        return 0;
    return imageSize(fd, static_cast<std::uint64_t>(size.QuadPart));
}

} // namespace sarnith::platform
