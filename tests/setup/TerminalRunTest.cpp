// SETUP.EXE without windows, run as an end user runs it: answers from a pipe
// and typed at a pseudo-terminal, with no display or an unreachable one, and
// in an empty root that holds nothing but the package.

#include "PackageKit.h"
#include "PseudoTerminal.h"

#include "PinnedTexts.h"
#include "setup/TerminalDialogue.h"
#include "support/PrivateMounts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::test {

using namespace sarnith::setup;
namespace {

using sarnith::test::CommandResult;
using sarnith::test::readFile;
using sarnith::test::runCommand;
using sarnith::test::ScratchDir;
using sarnith::test::shellQuote;
using sarnith::test::writeFile;

const std::string kReadmePrompt = buttonText(kNext) + " / " + buttonText(kExit) + ", Enter for Next >: ";
const std::string kReadyPrompt = buttonText(kNext) + " / " + buttonText(kCancel) + ", Enter for Next >: ";
const std::string kPassPrompt = std::string(kPassPhrasePrompt) + " ";
const std::string kTooShort = "You have not entered the correct number of Characters for a valid Pass Phrase.  "
                              "Please enter some more text.";

// A package of the sample files in `dir`/package, and where it installs.
struct Package {
    explicit Package(const ScratchDir &dir) : directory(dir / "package"), stage(dir / "stage")
    {
        fs::create_directory(directory);
        makePackage(directory, sampleFiles());
    }
    fs::path installed() const { return stage / "myinstall" / "directory"; }

    fs::path directory;
    fs::path stage;
};

// SETUP.EXE in the package directory, its answers from the file `answers`,
// with no display and no Qt platform named.
CommandResult runWithAnswers(const Package &package, const std::string &answers, const std::string &display = {},
                             const std::string &environment = {})
{
    const fs::path file = package.directory.parent_path() / "answers";
    writeFile(file, answers);
    const std::string setDisplay = display.empty() ? "-u DISPLAY" : "DISPLAY=" + shellQuote(display);
    return runCommand("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + setDisplay + " DESTDIR="
                          + shellQuote(package.stage) + " " + environment + " ./SETUP.EXE < " + shellQuote(file),
                      package.directory);
}

void expectInstalled(const Package &package)
{
    for (const SourceFile &file : sampleFiles()) {
        SCOPED_TRACE(file.name);
        const fs::path target = package.installed() / file.name;
        EXPECT_EQ(readFile(target), file.bytes);
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, sampleTime());
    }
}

void expectEndsWith(const std::string &text, const std::string &end)
{
    EXPECT_TRUE(text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
        << "ends with: ..." << text.substr(text.size() > 120 ? text.size() - 120 : 0);
}

TEST(SetupTerminalTest, AnswersFromAPipeInstallWithEveryWindowsText)
{
    ScratchDir dir("pipe");
    const Package package(dir);
    const auto run = runWithAnswers(package, std::string(kPassPhrase) + "\n\n\n");
    ASSERT_EQ(run.status, 0) << run.output();
    expectInstalled(package);
    const std::string target = package.installed().string();
    // In the windows' order, one prompt per window, each on its own line.
    std::size_t at = 0;
    for (const std::string &text :
         {std::string("Demo Product 2.0\n"), std::string(kGateTitle), std::string(kGateLine3), kPassPrompt + "\n",
          std::string(kWorking), std::string(kDone), std::string(kMatched), std::string(kReadmeLine1),
          std::string("Welcome to the demo.\n"), kReadmePrompt + "\n", std::string(kReadyLine1), kReadyPrompt + "\n",
          "[3/3] " + target + "/big.bin", std::string(kCompleted) + "\n\n", kInstalledTo + target + "\n"}) {
        const std::size_t found = run.out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" after offset " << at << " in:\n" << run.out;
        at = found + text.size();
    }
    EXPECT_EQ(run.out.find(kPassPhrase), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST(SetupTerminalTest, EveryOtherEndInstallsNothingAndEndsNonZero)
{
    const std::string pass = std::string(kPassPhrase) + "\n";
    const struct {
        const char *what;
        std::string answers;
        int status;
        std::string outEnd;    // nothing written after the last prompt at the end of the input
        std::string errorText; // on standard error
    } rows[] = {
        {"no input at all", "", 2, kPassPrompt, ""},
        {"a short pass phrase, then the end", "fifteen chars!!\n", 2, kPassPrompt + "\n" + kPassPrompt, kTooShort},
        {"a wrong pass phrase", "sixteen chars!!!\n", 1, std::string(kWorking) + "\n", kWrongPassPhrase},
        {"the end at the readme", pass, 2, kReadmePrompt, ""},
        {"Exit at the readme", pass + "e\n", 2, kReadmePrompt + "\n", ""},
        {"Cancel at the ready window", pass + "\nCANCEL\n", 2, kReadyPrompt + "\n", ""},
        {"the end at the ready window", pass + "next\n", 2, kReadyPrompt, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir("ends");
        const Package package(dir);
        const auto run = runWithAnswers(package, row.answers);
        EXPECT_EQ(run.status, row.status) << run.output();
        expectEndsWith(run.out, row.outEnd);
        if (!row.errorText.empty()) {
            EXPECT_NE(run.err.find(row.errorText), std::string::npos) << run.err;
        }
        EXPECT_FALSE(fs::exists(package.stage));
    }
}

TEST(SetupTerminalTest, AReadOnlyPackageInstallsAndLeavesNoDecryptedFile)
{
    ScratchDir dir("readonly");
    fs::create_directory(dir / "package");
    sarnith::test::PrivateMounts mounts;
    if (!mounts.available())
        GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_TRUE(mounts.tmpfs((dir / "package").string(), "size=64m"));
    const Package package(dir);
    ASSERT_TRUE(mounts.readOnly(package.directory.string()));
    const fs::path temporary = dir / "tmp";
    fs::create_directory(temporary);
    auto listing = [](const fs::path &folder) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing(package.directory);

    const auto run =
        runWithAnswers(package, std::string(kPassPhrase) + "\n\n\n", {}, "TMPDIR=" + shellQuote(temporary));
    ASSERT_EQ(run.status, 0) << run.output();
    expectInstalled(package);
    EXPECT_EQ(listing(package.directory), before);
    EXPECT_TRUE(fs::is_empty(temporary)) << "the private directory is left in " << temporary;
}

TEST(SetupTerminalTest, AnAnswerThatNamesNoButtonIsAskedAgain)
{
    ScratchDir dir("again");
    const Package package(dir);
    const auto run = runWithAnswers(package, std::string(kPassPhrase) + "\nmaybe\n N \n\n");
    ASSERT_EQ(run.status, 0) << run.output();
    EXPECT_NE(run.out.find(kReadmePrompt + "\n" + kReadmePrompt + "\n"), std::string::npos) << run.out;
    expectInstalled(package);
}

TEST(SetupTerminalTest, AtATerminalThePassPhraseIsNotEchoedAndEnterTakesTheDefaults)
{
    ScratchDir dir("pty");
    const Package package(dir);
    PseudoTerminal terminal({"./SETUP.EXE"}, package.directory,
                            {"-DISPLAY", "-WAYLAND_DISPLAY", "-QT_QPA_PLATFORM", "DESTDIR=" + package.stage.string()});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
    EXPECT_FALSE(terminal.echoing());
    terminal.type("fifteen chars!!\r");
    ASSERT_TRUE(terminal.waitFor(kTooShort)) << terminal.transcript();
    ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
    terminal.type(std::string(kPassPhrase) + "\r");
    ASSERT_TRUE(terminal.waitFor(kMatched)) << terminal.transcript();
    ASSERT_TRUE(terminal.waitFor(kReadmePrompt)) << terminal.transcript();
    EXPECT_TRUE(terminal.echoing());
    terminal.type("\r");
    ASSERT_TRUE(terminal.waitFor(kReadyPrompt)) << terminal.transcript();
    terminal.type("\r");
    ASSERT_TRUE(terminal.waitFor(std::string(kInstalledTo) + package.installed().string())) << terminal.transcript();
    EXPECT_EQ(terminal.wait(), 0) << terminal.transcript();
    EXPECT_EQ(terminal.transcript().find("fifteen chars"), std::string::npos);
    EXPECT_EQ(terminal.transcript().find(kPassPhrase), std::string::npos);
    expectInstalled(package);
}

TEST(SetupTerminalTest, AtATerminalAWrongPassPhraseOrAnInterruptEndsWithTheEchoBack)
{
    const struct {
        const char *what;
        std::string typeAtPassPhrase;
        std::string typeAtReadme;
        int status;
    } rows[] = {
        {"a wrong pass phrase", "sixteen chars!!!\r", "", 1},
        {"Ctrl-C at the pass phrase", "\x03", "", 128 + SIGINT},
        {"Ctrl-C at the readme", std::string(kPassPhrase) + "\r", "\x03", 128 + SIGINT},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir("pty-end");
        const Package package(dir);
        PseudoTerminal terminal(
            {"./SETUP.EXE"}, package.directory,
            {"-DISPLAY", "-WAYLAND_DISPLAY", "-QT_QPA_PLATFORM", "DESTDIR=" + package.stage.string()});
        ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
        EXPECT_FALSE(terminal.echoing());
        terminal.type(row.typeAtPassPhrase);
        if (!row.typeAtReadme.empty()) {
            ASSERT_TRUE(terminal.waitFor(kReadmePrompt)) << terminal.transcript();
            terminal.type(row.typeAtReadme);
        }
        EXPECT_EQ(terminal.wait(), row.status) << terminal.transcript();
        if (row.status == 1) {
            EXPECT_NE(terminal.transcript().find(kWrongPassPhrase), std::string::npos) << terminal.transcript();
        }
        EXPECT_TRUE(terminal.echoing());
        EXPECT_FALSE(fs::exists(package.stage));
    }
}

TEST(SetupTerminalTest, AnUnreachableDisplayEndsInTheTerminalNotBySignal)
{
    ScratchDir dir("display");
    const Package package(dir);
    // A display number no server listens on.
    int number = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    const auto run = runWithAnswers(package, std::string(kPassPhrase) + "\n\n\n", ":" + std::to_string(number));
    ASSERT_EQ(run.status, 0) << run.output();
    expectInstalled(package);
    EXPECT_NE(run.out.find(kCompleted), std::string::npos) << run.out;
#ifdef SARNITH_SETUP_HAS_WINDOWS
    EXPECT_NE(run.err.find("the windows cannot start here"), std::string::npos) << run.err;
#endif
    for (const auto &entry : fs::directory_iterator(package.directory))
        EXPECT_NE(entry.path().filename().string().substr(0, 4), "core") << entry.path();
}

#ifndef SARNITH_SETUP_DYNAMIC
TEST(SetupTerminalTest, SetupExeIsOneStaticProgramUnderFourMegabytes)
{
    const auto ldd = runCommand("ldd " + shellQuote(builtSetupProgram()));
    EXPECT_NE(ldd.output().find("not a dynamic executable"), std::string::npos) << ldd.output();
    EXPECT_LT(fs::file_size(builtSetupProgram()), 4u << 20);
}

TEST(SetupTerminalTest, InAnEmptyRootEveryFileInstallsWithItsTime)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "an empty root needs root: chroot, and /dev/null mounted into it";
    if (runCommand("command -v unshare && command -v chroot && command -v mount").status != 0)
        GTEST_SKIP() << "unshare, chroot or mount is not installed";
    ScratchDir dir("root");
    const fs::path root = dir / "root";
    fs::create_directories(root / "dev");
    fs::create_directories(root / "tmp");
    writeFile(root / "dev" / "null", "");
    makePackage(root, sampleFiles());
    writeFile(dir / "answers", std::string(kPassPhrase) + "\n\n\n");
    // Local times in the root are UTC: it has no time zone files.
    const auto run = runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DESTDIR TZ=UTC0 "
                                "unshare --mount sh -c 'mount --bind /dev/null \"$1/dev/null\" || exit 97; "
                                "exec chroot \"$1\" /SETUP.EXE' sh "
                                + shellQuote(root) + " < " + shellQuote(dir / "answers"));
    if (run.status == 97)
        GTEST_SKIP() << "no mounts here: " << run.err;
    ASSERT_EQ(run.status, 0) << run.output();
    EXPECT_NE(run.out.find(std::string(kInstalledTo) + "/myinstall/directory\n"), std::string::npos) << run.out;
    std::tm local{};
    const std::time_t made = sampleTime();
    ::localtime_r(&made, &local);
    for (const SourceFile &file : sampleFiles()) {
        SCOPED_TRACE(file.name);
        const fs::path target = root / "myinstall" / "directory" / file.name;
        EXPECT_EQ(readFile(target), file.bytes);
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, ::timegm(&local));
    }
}
#endif

} // namespace
} // namespace sarnith::test
