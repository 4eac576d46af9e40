#pragma once

#include "package/SetupProgramMark.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sarnith::test {

// A PE image just large enough to be read as one: the DOS header pointing at
// the PE header, no optional header, and one section `section` holding
// `contents` at file offset 0x200. Nothing runs it; it stands in for a
// Windows program where only its section table is read.
inline std::string windowsProgramStandIn(std::string_view section, std::string_view contents)
{
    std::string image(0x200, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image[at + i] = static_cast<char>(v >> (8 * i));
    };
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        image[at] = static_cast<char>(v);
        image[at + 1] = static_cast<char>(v >> 8);
    };
    image[0] = 'M';
    image[1] = 'Z';
    put32(0x3C, 0x40);
    image.replace(0x40, 4, std::string("PE\0\0", 4));
    put16(0x44, 0x8664); // x86-64
    put16(0x46, 1);      // one section
    put16(0x54, 0);      // no optional header: the section table follows at 0x58
    image.replace(0x58, section.size(), section);
    put32(0x58 + 8, static_cast<std::uint32_t>(contents.size()));  // size in memory
    put32(0x58 + 12, 0x1000);                                      // address
    put32(0x58 + 16, static_cast<std::uint32_t>(contents.size())); // size in the file
    put32(0x58 + 20, 0x200);                                       // offset in the file
    image += contents;
    return image;
}

// A stand-in for the Windows setup program: the Windows mark in its section.
inline std::string windowsSetupStandIn()
{
    return windowsProgramStandIn(package::kWindowsSetupMarkSection,
                                 std::string_view(package::kWindowsSetupMark, sizeof package::kWindowsSetupMark));
}

} // namespace sarnith::test
