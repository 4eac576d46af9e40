#include "platform/ExecutableImage.h"

#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/windows/WideText.h"

#include <algorithm>
#include <vector>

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

bool readAt(int fd, std::uint64_t offset, void *buffer, std::size_t size)
{
    int error = 0;
    return readFullyAt(fd, buffer, size, offset, error) == size;
}

std::uint32_t le32(const std::uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint16_t le16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The end of a PE image as its headers describe it: the furthest of the
// headers, the sections' data and the symbol table with its strings.
// Whatever follows is the overlay, appended to the program.
std::uint64_t imageSize(int fd, std::uint64_t fileSize)
{
    std::uint8_t dos[64];
    if (!readAt(fd, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return 0;
    const std::uint64_t pe = le32(dos + 0x3C);
    std::uint8_t header[24];
    if (pe > fileSize || !readAt(fd, pe, header, sizeof header)
        || std::string_view(reinterpret_cast<char *>(header), 4) != std::string_view("PE\0\0", 4))
        return 0;
    const unsigned sections = le16(header + 6);
    const std::uint32_t symbols = le32(header + 12);
    const std::uint32_t symbolCount = le32(header + 16);
    const std::uint64_t table = pe + sizeof header + le16(header + 20);
    std::uint64_t end = table + 40ULL * sections;
    if (end > fileSize)
        return 0;
    std::vector<std::uint8_t> rows(40ULL * sections);
    if (!rows.empty() && !readAt(fd, table, rows.data(), rows.size()))
        return 0;
    for (unsigned i = 0; i < sections; ++i) {
        const std::uint8_t *row = rows.data() + 40ULL * i;
        const std::uint64_t size = le32(row + 16), offset = le32(row + 20);
        if (size == 0)
            continue;
        if (offset > fileSize || size > fileSize - offset)
            return 0;
        end = std::max(end, offset + size);
    }
    if (symbols != 0) {
        const std::uint64_t strings = symbols + 18ULL * symbolCount;
        std::uint8_t length[4];
        if (strings > fileSize || !readAt(fd, strings, length, sizeof length) || le32(length) > fileSize - strings)
            return 0;
        end = std::max(end, strings + le32(length));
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
