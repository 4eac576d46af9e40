// A Windows program's section read as data: the section asked for, and
// nothing from a file that only looks like a program.

#include "platform/PortableExecutable.h"
#include "platform/File.h"
#include "support/TestSupport.h"
#include "support/WindowsProgramStandIn.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using sarnith::platform::File;
using sarnith::platform::peSection;
using sarnith::test::ScratchDir;
using sarnith::test::windowsProgramStandIn;
using sarnith::test::writeFile;

std::optional<std::string> sectionOf(const std::string &image, const char *name = ".sarnith", std::size_t max = 64)
{
    ScratchDir dir{"pe"};
    writeFile(dir / "program.exe", image);
    const File file = File::openRegular((dir / "program.exe").string(), File::Access::Read);
    return peSection(file.handle(), name, max);
}

void put32(std::string &image, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(PortableExecutable, ReadsTheNamedSectionAndNothingElse)
{
    const std::string image = windowsProgramStandIn(".sarnith", "the contents");
    EXPECT_EQ(sectionOf(image), "the contents");
    EXPECT_EQ(sectionOf(image, ".sarnith", 3), "the");
    EXPECT_EQ(sectionOf(image, ".sarn"), std::nullopt);
    EXPECT_EQ(sectionOf(image, ".text"), std::nullopt);
    EXPECT_EQ(sectionOf(image, ".sarnith.setup"), std::nullopt);
    // A name of 8 bytes fills its field without a closing zero.
    EXPECT_EQ(sectionOf(windowsProgramStandIn(".8bytes!", "eight"), ".8bytes!"), "eight");
}

TEST(PortableExecutable, HostileHeadersGiveNothing)
{
    const std::string good = windowsProgramStandIn(".sarnith", "the contents");
    const struct {
        const char *what;
        std::function<void(std::string &)> spoil;
    } cases[] = {
        {"empty", [](std::string &i) { i.clear(); }},
        {"an ELF program",
         [](std::string &i) {
             i.replace(0, 4,
                       "\x7F"
                       "ELF");
         }},
        {"no PE signature", [](std::string &i) { i[0x41] = 'X'; }},
        {"the PE header past the end", [](std::string &i) { put32(i, 0x3C, 0xFFFFFFF0); }},
        {"cut inside the section table", [](std::string &i) { i.resize(0x60); }},
        {"no sections", [](std::string &i) { i[0x46] = 0; }},
        {"65,535 sections", [](std::string &i) { i[0x46] = i[0x47] = '\xFF'; }},
        {"the section's data past the end", [](std::string &i) { put32(i, 0x58 + 20, 0xFFFFFF00); }},
        {"the section cut short", [](std::string &i) { i.resize(0x205); }},
    };
    for (const auto &c : cases) {
        std::string image = good;
        c.spoil(image);
        EXPECT_EQ(sectionOf(image), std::nullopt) << c.what;
    }
}

} // namespace
