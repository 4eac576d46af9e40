// SETUP.EXE without windows, run as an end user runs it: answers from a pipe,
// with no display or an unreachable one, and in an empty root that holds
// nothing but the package. At a terminal: TerminalScreenTest.cpp.

#include "TerminalKit.h"

#include "support/PrivateMounts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::test {

namespace {

TEST(SetupTerminalTest, AnswersFromAPipeInstallWithTheWindowsTextsInTheTerminalsWords)
{
    ScratchDir dir("pipe");
    const Package package(dir);
    const auto run = runWithAnswers(package, std::string(kPassPhrase) + "\n\n\n");
    ASSERT_EQ(run.status, 0) << run.output();
    expectInstalled(package);
    const std::string target = package.installed().string();
    // In the windows' order, one prompt per window, each on its own line;
    // where a window speaks of its mouse and scroll bar, the terminal has its
    // own words.
    std::size_t at = 0;
    for (const std::string &text :
         {std::string("Demo Product 2.0\n"), std::string(kGateTitle), std::string(kGateLine3), kPassPrompt + "\n",
          std::string(kWorking), std::string(kDone), std::string(kMatched), std::string(kReadmeLine1),
          std::string("Welcome to the demo.\n"), kReadmePrompt + "\n",
          std::string(kReadyLine1) + "\n" + kTerminalReadyLine2 + "\n" + kReadyPrompt + "\n",
          "[3/3] " + target + "/big.bin", std::string(kCompleted) + "\n\n", kInstalledTo + target + "\n"}) {
        const std::size_t found = run.out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" after offset " << at << " in:\n" << run.out;
        at = found + text.size();
    }
    EXPECT_EQ(run.out.find(kPassPhrase), std::string::npos);
    for (const char *mouseWords : {"scrollbar", "Click", "click"})
        EXPECT_EQ(run.out.find(mouseWords), std::string::npos) << mouseWords;
    // A readme that fits is not paged, and the readme window's second line
    // has no stand-in.
    EXPECT_EQ(run.out.find(kTerminalReadmePaged), std::string::npos);
    EXPECT_NE(run.out.find(std::string(kReadmeLine1) + "\n\nWelcome"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(SetupTerminalTest, EveryOtherEndInstallsNothingAndEndsNonZero)
{
    const std::string pass = std::string(kPassPhrase) + "\n";
    const std::string ended = std::string("\n") + kTerminalNothingInstalled + "\n";
    const std::string tooLong(5000, 'n');
    const struct {
        const char *what;
        std::string answers;
        int status;
        std::string outEnd;    // nothing written after the last prompt but the line that says so
        std::string errorText; // on standard error
    } rows[] = {
        {"no input at all", "", 2, kPassPrompt + ended, ""},
        {"a short pass phrase, then the end", "fifteen chars!!\n", 2, kPassPrompt + "\n" + kPassPrompt + ended,
         kTooShort},
        {"a wrong pass phrase", "sixteen chars!!!\n", 1, std::string(kWorking) + "\n", kWrongPassPhrase},
        {"the end at the readme", pass, 2, kReadmePrompt + ended, ""},
        {"Exit at the readme", pass + "e\n", 2, kReadmePrompt + "\n" + kTerminalNothingInstalled + "\n", ""},
        {"Cancel at the ready window", pass + "\nCANCEL\n", 2, kReadyPrompt + "\n" + kTerminalNothingInstalled + "\n",
         ""},
        {"the end at the ready window", pass + "next\n", 2, kReadyPrompt + ended, ""},
        {"a wrong answer, then the end", pass + "maybe\n", 2,
         kReadmePrompt + "\n" + kReadmeChoices + "\n" + kReadmePrompt + ended, ""},
        // The answers after an over-long one are out of step: none is taken.
        {"an over-long pass phrase", tooLong + "\n" + pass + "\n\n", 2,
         kPassPrompt + "\n" + kTerminalNothingInstalled + "\n", kTerminalAnswerTooLong},
        {"an over-long answer at the readme", pass + tooLong + "\n\n\n", 2,
         kReadmePrompt + "\n" + kTerminalNothingInstalled + "\n", kTerminalAnswerTooLong},
        {"an over-long last answer without its line end", pass + "\n" + tooLong, 2,
         kReadyPrompt + "\n" + kTerminalNothingInstalled + "\n", kTerminalAnswerTooLong},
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

TEST(SetupTerminalTest, AnAnswerThatNamesNoButtonIsAnsweredWithTheAnswersTakenAndAskedAgain)
{
    ScratchDir dir("again");
    const Package package(dir);
    const auto run = runWithAnswers(package, std::string(kPassPhrase) + "\nmaybe\n N \nnope\nnext >\n");
    ASSERT_EQ(run.status, 0) << run.output();
    EXPECT_NE(run.out.find(kReadmePrompt + "\n" + kReadmeChoices + "\n" + kReadmePrompt + "\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(kReadyPrompt + "\n" + kReadyChoices + "\n" + kReadyPrompt + "\n"), std::string::npos)
        << run.out;
    expectInstalled(package);
}

TEST(SetupTerminalTest, ATenMegabyteAnswerIsRefusedWithoutReadingItToTheEnd)
{
    ScratchDir dir("long");
    const Package package(dir);
    const std::string line(10 << 20, 'n');
    writeFile(dir / "answers", std::string(kPassPhrase) + "\n" + line + "\n\n");
    // The shell keeps the answers open after SETUP.EXE ends: their offset is
    // how far it read.
    const auto run = runCommand("exec 3< " + shellQuote(dir / "answers")
                                    + "; env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DESTDIR="
                                    + shellQuote(package.stage) + " ./SETUP.EXE <&3; status=$?; "
                                    + "sed -n 's/^pos:[[:space:]]*//p' /proc/$$/fdinfo/3 >&2; exit $status",
                                package.directory);
    EXPECT_EQ(run.status, 2) << run.output();
    EXPECT_NE(run.err.find(kTerminalAnswerTooLong), std::string::npos) << run.err;
    const std::string offset = run.err.substr(run.err.find_last_not_of("\n0123456789") + 1);
    ASSERT_FALSE(offset.empty()) << run.err;
    EXPECT_LT(std::stoul(offset), 64u << 10) << "read of the answers";
    EXPECT_FALSE(fs::exists(package.stage));
}

TEST(SetupTerminalTest, AFailedInstallationIsReportedInLinesOfItsOwn)
{
    const struct {
        const char *what;
        int filesBefore; // files in place before the one that fails, listed as kept
    } rows[] = {
        {"the first file fails", 0},
        {"the last file fails", 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir("failed");
        const Package package(dir);
        // A folder, not empty, where a file is to go: no rename replaces it.
        const std::string failing = row.filesBefore == 0 ? "read me first.txt" : "big.bin";
        fs::create_directories(package.installed() / failing / "kept");
        const auto run = runWithAnswers(package, std::string(kPassPhrase) + "\n\n\n");
        EXPECT_EQ(run.status, 1) << run.output();
        // Each line of the report is a line: no line break shown as '?'.
        EXPECT_EQ(run.err.find('?'), std::string::npos) << run.err;
        const auto lines = std::count(run.err.begin(), run.err.end(), '\n');
        EXPECT_GE(lines, 3) << run.err;
        expectEndsWith(run.err, std::string(kInstallError) + "the demo product.\n");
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
