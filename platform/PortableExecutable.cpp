#include "platform/PortableExecutable.h"

#include "platform/File.h"

#include <algorithm>

namespace sarnith::platform {

namespace {

bool readAt(int fd, std::uint64_t offset, void *buffer, std::size_t size)
{
    int error = 0;
    return readFullyAt(fd, buffer, size, offset, error) == size;
}

std::uint16_t peUint16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// More sections than any program of ours has, far fewer than a hostile
// header could claim.
constexpr unsigned kMaxOurSections = 96;

} // namespace

std::uint32_t peUint32(const unsigned char *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::string_view PeSectionTable::name(std::size_t section) const
{
    const auto stored = reinterpret_cast<const char *>(rows.data() + kRowBytes * section);
    return std::string_view(stored, std::find(stored, stored + 8, '\0') - stored);
}

std::uint32_t PeSectionTable::virtualSize(std::size_t section) const
{
    return peUint32(rows.data() + kRowBytes * section + 8);
}

std::uint32_t PeSectionTable::rawSize(std::size_t section) const
{
    return peUint32(rows.data() + kRowBytes * section + 16);
}

std::uint32_t PeSectionTable::rawOffset(std::size_t section) const
{
    return peUint32(rows.data() + kRowBytes * section + 20);
}

std::optional<PeSectionTable> readPeSectionTable(int fd, unsigned maxSections)
{
    unsigned char dos[64];
    if (!readAt(fd, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return std::nullopt;
    // "PE\0\0", then the file header: machine, section count, ..., the size
    // of the optional header that the section table follows.
    const std::uint64_t pe = peUint32(dos + 0x3C);
    unsigned char header[24];
    if (!readAt(fd, pe, header, sizeof header) || header[0] != 'P' || header[1] != 'E' || header[2] != 0
        || header[3] != 0)
        return std::nullopt;
    const unsigned sections = peUint16(header + 6);
    if (sections > maxSections)
        return std::nullopt;
    PeSectionTable table;
    table.offset = pe + sizeof header + peUint16(header + 20);
    table.symbols = peUint32(header + 12);
    table.symbolCount = peUint32(header + 16);
    table.rows.resize(PeSectionTable::kRowBytes * sections);
    if (!readAt(fd, table.offset, table.rows.data(), table.rows.size()))
        return std::nullopt;
    return table;
}

std::optional<std::string> peSection(int fd, std::string_view name, std::size_t maxBytes)
{
    if (name.empty() || name.size() > 8)
        return std::nullopt;
    const std::optional<PeSectionTable> table = readPeSectionTable(fd, kMaxOurSections);
    if (!table)
        return std::nullopt;
    for (std::size_t i = 0; i < table->count(); ++i) {
        if (table->name(i) != name)
            continue;
        // The bytes in the file are the smaller of the section's size in
        // memory and its size on disk (rounded up to the file alignment).
        const std::uint32_t virtualSize = table->virtualSize(i), rawSize = table->rawSize(i);
        const std::size_t size = std::min<std::size_t>({virtualSize == 0 ? rawSize : virtualSize, rawSize, maxBytes});
        std::string bytes(size, '\0');
        if (size > 0 && !readAt(fd, table->rawOffset(i), bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

} // namespace sarnith::platform
