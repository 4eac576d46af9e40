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
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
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
        {"docs/inner.txt", "inner"},
        {(dir / "docs" / "inner.txt").string(), "inner"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readmeText(dir.path(), row.name), row.shown);
    }
}

} // namespace
} // namespace sarnith::test
