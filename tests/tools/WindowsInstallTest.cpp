// The install engine on Windows, run under wine by a small probe program on
// scripts and cabinets written on Linux: what lands where under DESTDIR,
// byte for byte; the names Windows would not keep refused before anything
// is written; a junction on the way or at a target never followed.

#include "HeadlessWine.h"
#include "support/HandCabinets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <unistd.h>

using namespace sarnith::test;
namespace fs = std::filesystem;

namespace {

const fs::path kInstallProbe = SARNITH_INSTALL_PROBE;

// A script copying `files` (lines of [files]) into 30,`directory`, all from demo.cab.
std::string script(const std::string &files, const std::string &directory = "app\\data",
                   const std::string &sourceFiles = "")
{
    return "; hand made\r\n[Version]\r\nSignature=\"$CHICAGO$\"\r\n[DefaultInstall]\r\nCopyFiles=files\r\n"
           "[SourceDisksNames]\r\n1=\"Disk\",demo.cab,0\r\n[DestinationDirs]\r\nfiles = 30,"
           + directory
           + "\r\n[SourceDisksFiles]\r\na.txt=1\r\nb.txt=1\r\nB.TXT=1\r\nGr\xc3\xbc\xc3\x9f"
             "e.bin=1\r\n"
           + sourceFiles + "[files]\r\n" + files;
}

class WindowsInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(package);
        writeFile(package / "demo.cab", handCabinet({{"a.txt", "alpha\r\n"},
                                                     {"b.txt", sampleBytes(70000, 2)},
                                                     {"B.TXT", "another b"},
                                                     // The UTF-8 name flag set, as sarnith's cabinets have it.
                                                     {"Gr\xc3\xbc\xc3\x9f"
                                                      "e.bin",
                                                      sampleBytes(40000, 3), 2001, 2, 3, 4, 5, 6, 0xa0}}));
    }

    // The probe's "install" on `text` with DESTDIR set to the root.
    CommandResult install(const std::string &text)
    {
        writeFile(package / "demo.inf", text);
        return runCommand("DESTDIR=" + shellQuote(windowsPath(root)) + " " + shellQuote(SARNITH_WINE) + " "
                              + shellQuote(kInstallProbe.string()) + " install demo.inf",
                          package);
    }

    CommandResult probe(const std::string &arguments)
    {
        return runCommand(shellQuote(SARNITH_WINE) + " " + shellQuote(kInstallProbe.string()) + " " + arguments,
                          package);
    }

    ScratchDir dir{"wininstall"};
    fs::path package = dir / "package";
    fs::path root = dir / "root";
};

// Every path below `folder`, with the bytes of each file.
std::map<std::string, std::string> tree(const fs::path &folder)
{
    std::map<std::string, std::string> found;
    if (fs::exists(folder))
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            found[fs::relative(entry.path(), folder).string()] =
                entry.is_regular_file() ? readFile(entry.path()) : std::string("(dir)");
    return found;
}

} // namespace

TEST_F(WindowsInstall, InstallsByteForByteUnderDestdir)
{
    const CommandResult r = install(script("a.txt\r\nb.txt\r\nGr\xc3\xbc\xc3\x9f"
                                           "e.bin\r\n"));
    ASSERT_EQ(r.status, 0) << r.output();
    const std::map<std::string, std::string> expected = {
        {"app", "(dir)"},
        {"app/data", "(dir)"},
        {"app/data/a.txt", "alpha\r\n"},
        {"app/data/b.txt", sampleBytes(70000, 2)},
        {"app/data/Gr\xc3\xbc\xc3\x9f"
         "e.bin",
         sampleBytes(40000, 3)},
    };
    // Nothing else: no hidden file left beside a target.
    EXPECT_EQ(tree(root), expected);
    EXPECT_NE(r.out.find("installed: 3"), std::string::npos) << r.out;
    // Where the files went, in Windows' own form.
    EXPECT_NE(r.out.find("location: " + windowsPath(root / "app" / "data") + "\r\n"), std::string::npos) << r.out;

    // Again over the files now there: each replaced whole.
    writeFile(root / "app/data/a.txt", "older and longer than alpha");
    const CommandResult again = install(script("a.txt\r\n"));
    ASSERT_EQ(again.status, 0) << again.output();
    EXPECT_EQ(readFile(root / "app/data/a.txt"), "alpha\r\n");
    EXPECT_EQ(tree(root).size(), expected.size());
}

TEST_F(WindowsInstall, NamesWindowsWouldNotKeepAreRefusedBeforeAnyWrite)
{
    struct Case {
        const char *what;
        std::string files;
        std::string directory;
        const char *message;
    };
    const Case cases[] = {
        {"a device name", "a.txt\r\nCON, b.txt\r\n", "app", "keeps the name for a device"},
        {"a device name with an extension", "a.txt\r\nnul.txt, b.txt\r\n", "app", "keeps the name for a device"},
        {"a numbered device", "a.txt\r\nlpt1, b.txt\r\n", "app", "keeps the name for a device"},
        {"a stream of another file", "a.txt\r\na.txt:hidden, b.txt\r\n", "app", "stream"},
        {"a dot at the end", "a.txt\r\nreadme., b.txt\r\n", "app", "dot or blank at the end"},
        {"a device as a folder", "a.txt\r\n", "app\\aux\\x", "keeps the name for a device"},
        {"a drive as a folder", "a.txt\r\n", "C:\\Windows", "stream of another file or a drive"},
        {"a folder with a dot at the end", "a.txt\r\n", "app.\\x", "dot or blank at the end"},
        {"two files whose names differ in case only", "b.txt\r\nB.TXT\r\n", "app", "two different files"},
        {"a climb out of the root", "a.txt\r\n", "app\\..\\..\\out", "climbs out of the install root"},
        {"a path as a file name", "a.txt\r\n..\\b.txt\r\n", "app", "not a bare file name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult r = install(script(c.files, c.directory));
        EXPECT_EQ(r.status, 1) << r.output();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("No file was installed."), std::string::npos) << r.err;
        EXPECT_EQ(tree(root), (std::map<std::string, std::string>{})) << c.what;
    }
}

// Wine 8 makes no junction (FSCTL_SET_REPARSE_POINT answers "not
// supported") and shows a link of the host's filesystem as the folder or
// file it leads to, so a reparse point cannot be put in the engine's way
// here; where the wine in use can make one, it is refused.
TEST_F(WindowsInstall, JunctionsOnTheWayOrAtATargetAreNeverFollowed)
{
    fs::create_directories(root);
    fs::create_directories(dir / "elsewhere");
    // A junction where the install directory goes, and one where a file goes.
    const CommandResult made =
        probe("junction " + shellQuote(windowsPath(root / "app")) + " " + shellQuote(windowsPath(dir / "elsewhere")));
    if (made.status == 2 && made.err.find("error 50") != std::string::npos)
        GTEST_SKIP() << "this wine makes no junctions: " << made.err;
    ASSERT_EQ(made.status, 0) << made.output();

    const CommandResult r = install(script("a.txt\r\n", "app\\data"));
    EXPECT_EQ(r.status, 1) << r.output();
    EXPECT_NE(r.err.find("junction or symbolic link"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No file was installed."), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

    fs::create_directories(root / "real");
    const CommandResult target = probe("junction " + shellQuote(windowsPath(root / "real" / "a.txt")) + " "
                                       + shellQuote(windowsPath(dir / "elsewhere")));
    ASSERT_EQ(target.status, 0) << target.output();
    const CommandResult atTarget = install(script("a.txt\r\n", "real"));
    EXPECT_EQ(atTarget.status, 1) << atTarget.output();
    EXPECT_NE(atTarget.err.find("a.txt"), std::string::npos) << atTarget.err;
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// Owners and access lists as wine derives them from the host's (a folder
// of mode 1777 lets everyone write; another uid is another user): a folder
// another user made where everyone may make one is refused, ours is used.
TEST_F(WindowsInstall, AnotherUsersFolderInASharedFolderIsRefused)
{
    fs::create_directories(root / "app");
    fs::permissions(root, fs::perms::all | fs::perms::sticky_bit);
    ASSERT_EQ(::chown((root / "app").c_str(), 1234, 1234), 0);
    const CommandResult r = install(script("a.txt\r\n", "app\\data"));
    EXPECT_EQ(r.status, 1) << r.output();
    EXPECT_NE(r.err.find("belongs to another user and lies in a directory that others can write"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(root / "app" / "data"));

    ASSERT_EQ(::chown((root / "app").c_str(), ::geteuid(), ::getegid()), 0);
    const CommandResult ours = install(script("a.txt\r\n", "app\\data"));
    EXPECT_EQ(ours.status, 0) << ours.output();
    EXPECT_EQ(readFile(root / "app" / "data" / "a.txt"), "alpha\r\n");
}

TEST_F(WindowsInstall, WithoutDestdirTheRootIsTheSystemDrive)
{
    const CommandResult r =
        runCommand("unset DESTDIR; " + shellQuote(SARNITH_WINE) + " " + shellQuote(kInstallProbe.string()) + " root");
    ASSERT_EQ(r.status, 0) << r.output();
    EXPECT_EQ(r.out.substr(0, r.out.find_first_of("\r\n")), "C:\\");
}
