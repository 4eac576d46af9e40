// SETUP.EXE as a program on its own: what the windows it carries need from
// the end user's machine, how they end on a signal, and its engine role,
// which prints what "sarnith-cli install" prints.

#include "SetupTestKit.h"

#include "package/SetupScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // Numbered in the order written, which is the cabinet's.
        EXPECT_NE(good.out.find("/2] " + target + "/b c.txt\n"), std::string::npos) << good.out;
        EXPECT_NE(good.out.find("/2] " + target + "/a.txt\n"), std::string::npos) << good.out;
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

// The windows program ends by a signal as any program does (Ctrl-C, a
// termination, the termination its parent's death sends it, a hang-up), but
// only once the decrypted files it holds are gone with their folder.
TEST(SetupProgramTest, ASignalEndsTheWindowsOnceTheDecryptedFilesAreGone)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(::strsignal(signal));
        ScratchDir dir("windows-signal");
        const fs::path package = dir / "package", temporary = dir / "tmp", ready = dir / "ready", run = dir / "run";
        fs::create_directories(package);
        fs::create_directories(temporary);
        fs::create_directories(run);
        fs::permissions(run, fs::perms::owner_all);
        makePackage(package, {{"a.txt", "alpha"}});
        std::vector<std::string> environment;
        for (char **entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "SARNITH_", 8) != 0 && std::strncmp(*entry, "QT_QPA_PLATFORM=", 16) != 0
                && std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0)
                environment.emplace_back(*entry);
        for (const std::string &entry :
             {"LD_PRELOAD=" + std::string(SARNITH_SETUP_WINDOWS_DRIVER), std::string("QT_QPA_PLATFORM=offscreen"),
              "TMPDIR=" + temporary.string(), "XDG_RUNTIME_DIR=" + run.string(),
              "SARNITH_DRIVE_PASS=" + std::string(kPassPhrase), "SARNITH_DRIVE_READY=" + ready.string()})
            environment.push_back(entry);
        std::vector<char *> envp;
        for (std::string &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string program = std::string(SARNITH_BIN_DIR) + "/setup-windows";
        const struct rlimit noCore = {0, 0};

        const pid_t windows = ::fork();
        ASSERT_GE(windows, 0);
        if (windows == 0) {
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (::chdir(package.c_str()) == 0)
                ::execle(program.c_str(), "setup", static_cast<char *>(nullptr), envp.data());
            ::_exit(127);
        }
        // Up to the readme window: the gate has decrypted the package.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool up = false;
        while (!(up = fs::exists(ready)) && std::chrono::steady_clock::now() < deadline
               && ::waitpid(windows, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(up) << "the windows did not reach the readme";
        EXPECT_FALSE(fs::is_empty(temporary)) << "no private folder while the package is open";
        ::kill(windows, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(windows, &status, 0), windows);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(fs::is_empty(temporary)) << "the private folder is left in " << temporary;
        EXPECT_FALSE(fs::exists(package / "demo.inf"));
        EXPECT_FALSE(fs::exists(package / "demo.cab"));
    }
}

} // namespace
} // namespace sarnith::test
