// SETUP.EXE as a program on its own: what the windows it carries need from
// the end user's machine, and its engine role, which prints what
// "sarnith-cli install" prints.

#include "SetupTestKit.h"

#include "package/SetupScript.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace sarnith::test {

using namespace sarnith::setup;
namespace {

using sarnith::test::readFile;
using sarnith::test::runCommand;
using sarnith::test::ScratchDir;
using sarnith::test::shellQuote;

TEST(SetupProgramTest, TheWindowsNeedOnlyQtAndTheCAndCxxRuntimes)
{
    const std::set<std::string> desktop = {"libQt6Widgets.so.6", "libQt6Gui.so.6", "libQt6Core.so.6", "libstdc++.so.6",
                                           "libgcc_s.so.1",      "libm.so.6",      "libc.so.6"};
    const std::string windows = std::string(SARNITH_BIN_DIR) + "/setup-windows";
    const auto dynamic = runCommand("objdump -p " + shellQuote(windows));
    ASSERT_EQ(dynamic.status, 0) << dynamic.err;
    std::istringstream lines(dynamic.out);
    std::string word, library;
    int needed = 0;
    while (lines >> word)
        if (word == "NEEDED" && lines >> library) {
            ++needed;
            EXPECT_TRUE(desktop.count(library)) << library << " is not on every desktop";
        }
    EXPECT_GT(needed, 0);
    const auto ldd = runCommand("ldd " + shellQuote(windows));
    ASSERT_EQ(ldd.status, 0) << ldd.err;
    for (const char *absent : {"not found", "mspack", "deflate"})
        EXPECT_EQ(ldd.out.find(absent), std::string::npos) << ldd.out;
}

TEST(SetupProgramTest, EngineRoleAndCliInstallReportAlike)
{
    ScratchDir dir("engine");
    makePackage(dir.path(), {{"a.txt", "alpha"}, {"b c.txt", "beta"}});
    // The decrypted pair, as the gate leaves it.
    const auto decrypt =
        runCommand("cd " + shellQuote(dir.path()) + " && printf '%s\\n' " + shellQuote(kPassPhrase) + " > pass && "
                   + shellQuote(std::string(SARNITH_BIN_DIR) + "/sarnith-cli") + " decrypt --pass-file pass demo.ecf");
    ASSERT_EQ(decrypt.status, 0) << decrypt.output();
    package::saveSetupScript(package::composeSetupScript(kPackageName, kInstallDirectory, {"a.txt", "b c.txt"}),
                             dir / "good.inf");
    package::saveSetupScript(package::composeSetupScript(kPackageName, kInstallDirectory, {"a.txt", "ghost.txt"}),
                             dir / "bad.inf");

    const std::string engine = "SARNITH_SETUP_ENGINE=%s QT_QPA_PLATFORM=offscreen ./SETUP.EXE";
    const std::string cli = shellQuote(std::string(SARNITH_BIN_DIR) + "/sarnith-cli") + " install %s";
    const struct {
        const char *what;
        std::string command;
    } runners[] = {{"SETUP.EXE in its engine role", engine}, {"sarnith-cli install", cli}};
    for (const auto &runner : runners) {
        SCOPED_TRACE(runner.what);
        const fs::path stage = dir / "stage";
        fs::remove_all(stage);
        auto command = [&](const char *script) {
            std::string line = runner.command;
            line.replace(line.find("%s"), 2, script);
            return "DESTDIR=" + shellQuote(stage) + " " + line;
        };

        const auto good = runCommand(command("good.inf"), dir.path());
        EXPECT_EQ(good.status, 0) << good.output();
        const std::string target = (stage / "myinstall" / "directory").string();
        EXPECT_NE(good.out.find("[2/2] " + target + "/b c.txt"), std::string::npos) << good.out;
        EXPECT_NE(good.out.find("2 file(s) installed."), std::string::npos) << good.out;
        EXPECT_EQ(readFile(stage / "myinstall" / "directory" / "b c.txt"), "beta");

        fs::remove_all(stage);
        const auto bad = runCommand(command("bad.inf"), dir.path());
        EXPECT_EQ(bad.status, 1) << bad.output();
        EXPECT_NE(bad.err.find("\"ghost.txt\" is not in the cabinet"), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find("No file was installed."), std::string::npos) << bad.err;
        EXPECT_FALSE(fs::exists(stage));
    }
}

} // namespace
} // namespace sarnith::test
