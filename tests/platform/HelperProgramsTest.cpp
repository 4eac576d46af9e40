#include "platform/HelperPrograms.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace sarnith;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

TEST(HelperPrograms, InstalledTreeFirstThenBesideTheProgram)
{
    struct Case {
        const char *what;
        bool installed, beside, installedIsDirectory;
        const char *expected; // relative to the prefix
    };
    const Case cases[] = {
        {"installed only", true, false, false, "libexec/sarnith/cabarc"},
        {"build tree", false, true, false, "bin/cabarc"},
        {"both", true, true, false, "libexec/sarnith/cabarc"},
        {"a directory of that name does not count", false, true, true, "bin/cabarc"},
        {"neither: where an installed tree has it", false, false, false, "libexec/sarnith/cabarc"},
    };
    for (const Case &c : cases) {
        ScratchDir prefix("helpers");
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "libexec/sarnith");
        if (c.installed)
            writeFile(prefix / "libexec/sarnith/cabarc", "x");
        if (c.installedIsDirectory)
            fs::create_directories(prefix / "libexec/sarnith/cabarc");
        if (c.beside)
            writeFile(prefix / "bin/cabarc", "x");
        const std::string bin = (prefix / "bin").string() + "/";
        EXPECT_EQ(platform::helperProgramPath("cabarc", bin), (prefix / c.expected).string()) << c.what;
    }
}

TEST(HelperPrograms, TheRunningProgramsOwnDirectory)
{
    // This test program is built beside the helpers.
    EXPECT_EQ(platform::runningProgramDirectory(), std::string(SARNITH_BIN_DIR) + "/");
    EXPECT_EQ(platform::helperProgramPath("test_platform"), std::string(SARNITH_BIN_DIR) + "/test_platform");
}

TEST(HelperPrograms, TheStubFromTheStartingFolderElseTheInstalledOne)
{
    struct Case {
        const char *what;
        bool inStartingFolder, installed;
        const char *expected; // relative to the scratch folder
    };
    const Case cases[] = {
        {"in the starting folder", true, false, "start/extract.exe"},
        {"in both: the starting folder's", true, true, "start/extract.exe"},
        {"only in the helper folder", false, true, "prefix/libexec/sarnith/extract.exe"},
        {"in neither: the starting folder's, which fails", false, false, "start/extract.exe"},
    };
    for (const Case &c : cases) {
        ScratchDir dir("stub");
        fs::create_directories(dir / "start");
        fs::create_directories(dir / "prefix/bin");
        fs::create_directories(dir / "prefix/libexec/sarnith");
        if (c.inStartingFolder)
            writeFile(dir / "start/extract.exe", "stub");
        if (c.installed)
            writeFile(dir / "prefix/libexec/sarnith/extract.exe", "stub");
        EXPECT_EQ(platform::selfExtractorStubPath((dir / "start").string(), (dir / "prefix/bin").string() + "/"),
                  (dir / c.expected).string())
            << c.what;
    }
}
