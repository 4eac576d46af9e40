#include "platform/PortableExecutable.h"

#include "platform/File.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sarnith::platform {

namespace {

bool readAt(int fd, std::uint64_t offset, void *buffer, std::size_t size)
{
    int error = 0;
    return readFullyAt(fd, buffer, size, offset, error) == size;
}

std::uint32_t le32(const unsigned char *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint16_t le16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

constexpr std::size_t kSectionRow = 40;
// More sections than any program of ours has, far fewer than a hostile
// header could claim.
constexpr unsigned kMaxSections = 96;

} // namespace

std::optional<std::string> peSection(int fd, std::string_view name, std::size_t maxBytes)
{
    if (name.empty() || name.size() > 8)
        return std::nullopt;
    unsigned char dos[64];
    if (!readAt(fd, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return std::nullopt;
    // "PE\0\0", then the file header: machine, section count, ..., the size
    // of the optional header that the section table follows.
    const std::uint64_t pe = le32(dos + 0x3C);
    unsigned char header[24];
    if (!readAt(fd, pe, header, sizeof header) || header[0] != 'P' || header[1] != 'E' || header[2] != 0
        || header[3] != 0)
        return std::nullopt;
    const unsigned sections = le16(header + 6);
    if (sections == 0 || sections > kMaxSections)
        return std::nullopt;
    std::vector<unsigned char> rows(kSectionRow * sections);
    if (!readAt(fd, pe + sizeof header + le16(header + 20), rows.data(), rows.size()))
        return std::nullopt;
    for (unsigned i = 0; i < sections; ++i) {
        const unsigned char *row = rows.data() + kSectionRow * i;
        // The name: 8 bytes, padded with zeros when shorter.
        const auto stored = reinterpret_cast<const char *>(row);
        const std::string_view rowName(stored, std::find(stored, stored + 8, '\0') - stored);
        if (rowName != name)
            continue;
        // The bytes in the file are the smaller of the section's size in
        // memory and its size on disk (rounded up to the file alignment).
        const std::uint32_t virtualSize = le32(row + 8), rawSize = le32(row + 16), offset = le32(row + 20);
        const std::size_t size = std::min<std::size_t>({virtualSize == 0 ? rawSize : virtualSize, rawSize, maxBytes});
        std::string bytes(size, '\0');
        if (size > 0 && !readAt(fd, offset, bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

} // namespace sarnith::platform
