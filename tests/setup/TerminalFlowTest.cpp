// The pieces of the terminal dialogue that the whole-program runs do not
// reach: the readme as the readme window would show it.

#include "setup/TerminalFlow.h"
#include "PinnedTexts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace sarnith::test {

using namespace sarnith::setup;
namespace {

namespace fs = std::filesystem;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

TEST(SetupReadmeTextTest, WhatTheReadmeWindowShows)
{
    ScratchDir dir("readme");
    writeFile(dir / "utf8.txt", "caf\xc3\xa9\r\n");
    writeFile(dir / "latin1.txt", "caf\xe9");
    writeFile(dir / "empty.txt", "");
    fs::create_directory(dir / "docs");
    writeFile(dir / "docs" / "inner.txt", "inner");
    writeFile(dir / "demo.ecf", "encrypted");
    writeFile(dir / "SETUP.EXE", "program");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "utf8.txt", dir / "link.txt");
    fs::create_symlink("/dev/zero", dir / "zero.txt");
    const struct {
        std::string name;
        std::string shown;
    } rows[] = {
        {"", kNoReadme},
        {"missing.txt", kNoReadme},
        {"docs", kNoReadme},
        {"fifo", kNoReadme}, // never waits for a writer
        {"empty.txt", ""},
        {"utf8.txt", "caf\xc3\xa9\r\n"},
        {"latin1.txt", "caf\xc3\xa9"},
        // Only a regular file lying in the package directory itself, under a
        // name no other file of the package has: nothing else is opened.
        {"docs/inner.txt", kNoReadme},
        {(dir / "docs" / "inner.txt").string(), kNoReadme},
        {"../readme/utf8.txt", kNoReadme},
        {"/dev/zero", kNoReadme},
        {"/dev/tty", kNoReadme},
        {"link.txt", kNoReadme},
        {"zero.txt", kNoReadme},
        {"demo.ecf", kNoReadme},
        {"SETUP.EXE", kNoReadme},
        {"setup.exe", kNoReadme},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const package::PackageDescription package =
            package::describePackage("demo", "Demo", "the demo", row.name, "myinstall");
        EXPECT_EQ(readmeText(dir.path(), package), row.shown);
    }
}

} // namespace
} // namespace sarnith::test
