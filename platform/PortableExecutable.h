#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::platform {

// Windows programs (PE images) read as data, on any system: a program made
// for Windows end users is checked where it is made, and a Windows program
// finds what is appended to its own image.

// A PE image's section table, where its file header places it.
struct PeSectionTable {
    static constexpr std::size_t kRowBytes = 40;
    std::uint64_t offset = 0; // of the table in the file
    // The COFF symbol table (its offset, 0 for none, and its rows).
    std::uint32_t symbols = 0;
    std::uint32_t symbolCount = 0;
    std::vector<unsigned char> rows; // kRowBytes a section

    std::size_t count() const { return rows.size() / kRowBytes; }
    // The section's name: 8 bytes, padded with zeros when shorter.
    std::string_view name(std::size_t section) const;
    std::uint32_t virtualSize(std::size_t section) const;
    std::uint32_t rawSize(std::size_t section) const;
    std::uint32_t rawOffset(std::size_t section) const;
};

// The section table of the PE image in the open file `fd`; none when the
// file is not a PE image, its header claims more than `maxSections`
// sections, or the table is cut short.
std::optional<PeSectionTable> readPeSectionTable(int fd, unsigned maxSections);

// A PE image's 32-bit fields are little-endian.
std::uint32_t peUint32(const unsigned char *p);

// The first `maxBytes` bytes (or fewer) of the section named `name` (at most
// 8 bytes, as a program's section table holds names) in the PE image of the
// open file `fd`, by the image's own section table; none when the file is
// not a PE image or has no such section, or when the table points outside
// the file.
std::optional<std::string> peSection(int fd, std::string_view name, std::size_t maxBytes);

} // namespace sarnith::platform
