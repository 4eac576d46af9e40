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
        EXPECT_EQ(helperProgramPath("cabarc", bin), (prefix / c.expected).string()) << c.what;
    }
}

TEST(HelperPrograms, TheRunningProgramsOwnDirectory)
{
    // This test program is built beside the helpers.
    EXPECT_EQ(runningProgramDirectory(), std::string(SARNITH_BIN_DIR) + "/");
    EXPECT_EQ(helperProgramPath("test_platform"), std::string(SARNITH_BIN_DIR) + "/test_platform");
}
