// The install engine on setup scripts written by hand and on packages that
// must not install: what lands where, and what a failure leaves behind.

#include "package/InstallEngine.h"
#include "package/InstallConsole.h"
#include "support/HandCabinets.h"
#include "support/PrivateMounts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace sarnith::package;
using sarnith::test::HandFile;
using sarnith::test::PrivateMounts;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

class Silent : public InstallReporter {
public:
    void installing(const std::string &target, std::size_t, std::size_t, std::uint64_t, std::uint64_t) override
    {
        started.push_back(target);
    }
    void finished(const std::vector<std::string> &) override { done = true; }
    std::vector<std::string> started;
    bool done = false;
};

std::time_t localTime(const HandFile &f)
{
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Every name in `directory`, temporary files included.
std::vector<std::string> namesIn(const fs::path &directory)
{
    std::vector<std::string> names;
    if (fs::exists(directory))
        for (const auto &entry : fs::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class InstallEngineTest : public ::testing::Test {
protected:
    std::string install(const std::string &script)
    {
        writeFile(dir / "demo.inf", script);
        Silent reporter;
        runInstall(planInstall(dir / "demo.inf", root), reporter);
        return root;
    }

    ScratchDir dir{"install"};
    std::string root = dir / "root";
};

// One file section over demo.cab with a.txt and b.txt; the parts a case replaces.
std::string simpleScript(const std::string &files = "a.txt\r\nb.txt\r\n",
                         const std::string &destination = "files = 30,app",
                         const std::string &disk = "1=\"Disk\",demo.cab,0")
{
    return "; Created by hand\r\n[version]\r\nsignature=\"$CHICAGO$\"\r\n[DefaultInstall]\r\nCopyFiles = files\r\n"
           "[SourceDisksNames]\r\n"
           + disk + "\r\n[DestinationDirs]\r\n" + destination
           + "\r\n[SourceDisksFiles]\r\na.txt=1\r\nb.txt=1\r\nghost.txt=1\r\n..\\evil.txt=1\r\nsub/evil.txt=1\r\n"
             "[files]\r\n"
           + files;
}

void writeSimpleCabinet(const fs::path &dir)
{
    writeFile(dir / "demo.cab", sarnith::test::handCabinet({{"a.txt", "alpha"}, {"b.txt", "beta"}}));
}

TEST_F(InstallEngineTest, HandWrittenScriptInstallsEverySectionWithTimesAndReadOnly)
{
    const std::vector<HandFile> files = {
        {"read me.txt", "Read me first.\r\n", 2003, 4, 5, 6, 7, 8},
        {"PROG.BIN", sarnith::test::sampleBytes(70000, 1), 2010, 12, 31, 23, 59, 58},
        {"single.txt", "", 1999, 1, 1, 0, 0, 0},
        {"quoted ; name.txt", "locked", 2020, 6, 15, 12, 30, 0, 0x21},
    };
    writeFile(dir / "demo.cab", sarnith::test::handCabinet(files));
    install("; a script written by hand\n"
            "[Version]\n"
            "Signature = \"$CHICAGO$\"\n"
            "\n"
            "[defaultinstall]          ; odd case\n"
            "copyfiles = Docs.Files , Program.Files   ; two sections\n"
            "CopyFiles=@single.txt\n"
            "\n"
            "[SOURCEDISKSNAMES]\n"
            "1 = \"Disk one; with a semicolon\" , demo.cab , 0\n"
            "\n"
            "[SourceDisksFiles]\n"
            "read me.txt = 1\n"
            "prog.bin=1\n"
            "single.txt = 1\n"
            "\"quoted ; name.txt\" = 1\n"
            "\n"
            "[DestinationDirs]\n"
            "DefaultDestDir = 30 , \"base/sub\\dir\\\"\n"
            "docs.files = 30, docs\n"
            "\n"
            "[Docs.Files]\n"
            "read me.txt\n"
            "\"quoted ; name.txt\"\n"
            "[Program.Files]\n"
            "prog.bin ; the name as the script spells it\n");

    const struct {
        std::string path;
        const HandFile &from;
    } expected[] = {
        {"docs/read me.txt", files[0]},
        {"docs/quoted ; name.txt", files[3]},
        {"base/sub/dir/prog.bin", files[1]},
        {"base/sub/dir/single.txt", files[2]},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.path);
        const fs::path path = fs::path(root) / e.path;
        ASSERT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(readFile(path), e.from.data);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, localTime(e.from));
        EXPECT_EQ((st.st_mode & S_IWUSR) == 0, (e.from.attributes & 0x01) != 0);
    }
    EXPECT_EQ(namesIn(fs::path(root) / "docs").size(), 2u);
}

// A script may list the files in any order; they are written in the order of
// their data, so that a folder is never decoded again from its start for a
// file that lies before the one written last. The files of a folder listed
// back to front; the result keeps the script's order.
TEST_F(InstallEngineTest, WritesInTheOrderOfTheDataAndReportsInTheScriptsOrder)
{
    std::vector<HandFile> files;
    std::string disks, section;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        files.push_back({name, sarnith::test::sampleBytes(50000, static_cast<unsigned>(i))});
        disks += name + "=1\r\n";
        section = name + "\r\n" + section;
    }
    writeFile(dir / "demo.cab", sarnith::test::handCabinet(files));
    writeFile(dir / "demo.inf", "[DefaultInstall]\r\nCopyFiles=files\r\n[SourceDisksNames]\r\n1=d,demo.cab\r\n"
                                "[DestinationDirs]\r\nfiles=30,app\r\n[SourceDisksFiles]\r\n"
                                    + disks + "[files]\r\n" + section);
    Silent reporter;
    const InstallResult result = runInstall(planInstall(dir / "demo.inf", root), reporter);
    std::vector<std::string> written, listed;
    for (const std::string &path : reporter.started)
        written.push_back(fs::path(path).filename());
    for (const std::string &path : result.installed)
        listed.push_back(fs::path(path).filename());
    EXPECT_EQ(written, (std::vector<std::string>{"f0.bin", "f1.bin", "f2.bin", "f3.bin", "f4.bin", "f5.bin"}));
    EXPECT_EQ(listed, (std::vector<std::string>{"f5.bin", "f4.bin", "f3.bin", "f2.bin", "f1.bin", "f0.bin"}));
    for (const HandFile &f : files)
        EXPECT_EQ(readFile(fs::path(root) / "app" / f.name), f.data) << f.name;
}

// A source name finds the entry of exactly that name, else the first whose
// name differs only in the case of ASCII letters, wherever they lie in the
// cabinet.
TEST_F(InstallEngineTest, FindsTheExactEntryFirstThenTheFirstInAnotherCase)
{
    writeFile(dir / "demo.cab", sarnith::test::handCabinet({{"zz.txt", "0"},
                                                            {"Read.me", "1"},
                                                            {"b.txt", "2"},
                                                            {"read.me", "3"},
                                                            {"READ.ME", "4"},
                                                            {"OTHER.txt", "5"}}));
    writeFile(dir / "demo.inf",
              "[DefaultInstall]\r\nCopyFiles=files\r\n[SourceDisksNames]\r\n1=d,demo.cab\r\n"
              "[DestinationDirs]\r\nfiles=30,app\r\n[SourceDisksFiles]\r\nread.me=1\r\nother.txt=1\r\n"
              "zz.txt=1\r\n[files]\r\na, read.me\r\nb, READ.ME\r\nc, rEAD.ME\r\nd, other.txt\r\n"
              "e, ZZ.TXT\r\n");
    const InstallPlan plan = planInstall(dir / "demo.inf", root);
    std::vector<std::size_t> entries;
    for (const InstallFile &file : plan.files)
        entries.push_back(file.entry);
    EXPECT_EQ(entries, (std::vector<std::size_t>{3, 4, 1, 5, 0}));
    writeFile(dir / "demo.inf", "[DefaultInstall]\r\nCopyFiles=files\r\n[SourceDisksNames]\r\n1=d,demo.cab\r\n"
                                "[DestinationDirs]\r\nfiles=30,app\r\n[SourceDisksFiles]\r\nread.m=1\r\n"
                                "[files]\r\nread.m\r\n");
    EXPECT_THROW(planInstall(dir / "demo.inf", root), InstallError);
}

TEST_F(InstallEngineTest, RefusesScriptsThatReachOutsideOrLackParts)
{
    const struct {
        const char *what;
        std::string script;
        const char *message;
    } cases[] = {
        {"a name climbing out", simpleScript("a.txt\r\n..\\evil.txt\r\n"), "\"..\\evil.txt\" is not a bare file name"},
        {"a name with a directory", simpleScript("sub/evil.txt\r\n"), "\"sub/evil.txt\" is not a bare file name"},
        {"a source name climbing out", simpleScript("a.txt, ..\\evil.txt\r\n"), "is not a bare file name"},
        {"an install directory climbing out", simpleScript("a.txt\r\n", "files = 30, app\\..\\..\\out"),
         "climbs out of the install root"},
        {"another directory id", simpleScript("a.txt\r\n", "files = 11, app"),
         "the directory id \"11\" is not supported"},
        {"no destination", simpleScript("a.txt\r\n", "other = 30"), "names no directory for files"},
        {"a file missing from the cabinet", simpleScript("a.txt\r\nghost.txt\r\n"),
         "\"ghost.txt\" is not in the cabinet"},
        {"a file without a disk", simpleScript("c.txt\r\n"), "\"c.txt\" is not listed in [SourceDisksFiles]"},
        {"a cabinet elsewhere", simpleScript("a.txt\r\n", "files = 30", "1=\"Disk\",../demo.cab,0"),
         "must be a bare file name beside the script"},
        {"a missing cabinet", simpleScript("a.txt\r\n", "files = 30", "1=\"Disk\",other.cab,0"),
         "cannot read the cabinet"},
        {"a missing file section", "[DefaultInstall]\r\nCopyFiles=nowhere\r\n", "[nowhere], which the script lacks"},
        {"no [DefaultInstall]", "[version]\r\nsignature=\"$CHICAGO$\"\r\n", "no [DefaultInstall] section"},
    };
    writeSimpleCabinet(dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            install(c.script);
            ADD_FAILURE() << "installed";
        } catch (const InstallError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_TRUE(e.installed().empty());
        }
        // Everything is checked before anything is written.
        EXPECT_FALSE(fs::exists(root));
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    }
}

TEST_F(InstallEngineTest, ReplacesSymbolicLinkAtTargetWithoutFollowingIt)
{
    writeSimpleCabinet(dir.path());
    writeFile(dir / "victim.txt", "precious");
    fs::create_directories(fs::path(root) / "app");
    fs::create_symlink(dir / "victim.txt", fs::path(root) / "app" / "a.txt");
    install(simpleScript("a.txt\r\n"));
    EXPECT_EQ(readFile(dir / "victim.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(fs::path(root) / "app" / "a.txt"));
    EXPECT_EQ(readFile(fs::path(root) / "app" / "a.txt"), "alpha");
}

TEST_F(InstallEngineTest, FailureKeepsAndListsWhatWasInstalledAndLeavesNoPartialFile)
{
    const std::string first = sarnith::test::sampleBytes(32768, 2); // fills the first data block
    const std::string second = sarnith::test::sampleBytes(200000, 3);
    const std::string cabinet = sarnith::test::handCabinet({{"a.txt", first}, {"b.txt", second}});

    struct Case {
        const char *what;
        std::string cabinet;
        std::string mountSize; // "" for no mount of its own
        bool readOnly;
        const char *message;
        std::vector<std::string> installed;
    };
    const Case cases[] = {
        {"a damaged cabinet", cabinet.substr(0, cabinet.size() - 1000), "", false, "b.txt", {"a.txt"}},
        // Known before the first write: nothing is written.
        {"a full disk", cabinet, "100k", false, "not enough free space", {}},
        {"a destination that cannot be written", cabinet, "1m", true, "a.txt", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch("install-failure");
        writeFile(scratch / "demo.cab", c.cabinet);
        writeFile(scratch / "demo.inf", simpleScript("a.txt\r\nb.txt\r\n", "files = 30"));
        const fs::path destination = scratch / "dest";
        fs::create_directories(destination);
        PrivateMounts mounts;
        if (!c.mountSize.empty()) {
            if (!mounts.available()) {
                GTEST_SKIP() << "mounting is not permitted here";
            }
            ASSERT_TRUE(mounts.tmpfs(destination, ("size=" + c.mountSize).c_str()));
            if (c.readOnly) {
                ASSERT_TRUE(mounts.readOnly(destination));
            }
        }
        Silent reporter;
        try {
            runInstall(planInstall(scratch / "demo.inf", destination), reporter);
            ADD_FAILURE() << "installed";
        } catch (const InstallError &e) {
            if (c.mountSize != "100k") {
                EXPECT_NE(e.file().find(c.message), std::string::npos) << e.file();
            }
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            std::vector<std::string> installed;
            for (const std::string &path : e.installed())
                installed.push_back(fs::path(path).filename());
            EXPECT_EQ(installed, c.installed);
            EXPECT_EQ(namesIn(destination), c.installed);
            EXPECT_FALSE(reporter.done);
            const std::string text = installFailureText(e);
            EXPECT_NE(text.find(installed.empty() ? "No file was installed." : "a.txt"), std::string::npos) << text;
        }
        if (!c.installed.empty()) {
            EXPECT_EQ(readFile(destination / "a.txt"), first);
        }
    }
}

// Both ways of giving a file its name: without a name until linked in (the
// rule), and the hidden name renamed into place (filesystems without files
// that have no name). Each must replace what is at a target without writing
// through it and leave nothing of its own behind.
TEST(InstallOutputsTest, BothWaysReplaceWithoutWritingThroughAndLeaveNoTemporaryFile)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "files without a name" : "hidden names");
        ScratchDir dir("install-ways");
        writeFile(dir / "demo.cab",
                  sarnith::test::handCabinet({{"a.txt", "alpha"}, {"b.txt", "beta", 2001, 2, 3, 4, 5, 6, 0x21}}));
        writeFile(dir / "demo.inf", simpleScript("a.txt\r\nb.txt\r\n", "files = 30"));
        const fs::path root = dir / "root";
        fs::create_directories(root);
        // a.txt: a hard link to a file outside; b.txt: a symbolic link to another.
        writeFile(dir / "other.txt", "precious");
        writeFile(dir / "linked.txt", "kept");
        fs::create_hard_link(dir / "linked.txt", root / "a.txt");
        fs::create_symlink(dir / "other.txt", root / "b.txt");
        Silent reporter;
        InstallOptions options;
        options.unnamedFiles = unnamed;
        const InstallResult result = runInstall(planInstall(dir / "demo.inf", root), reporter, options);
        EXPECT_EQ(result.installed, (std::vector<std::string>{root / "a.txt", root / "b.txt"}));
        EXPECT_EQ(readFile(dir / "linked.txt"), "kept");
        EXPECT_EQ(readFile(dir / "other.txt"), "precious");
        EXPECT_EQ(readFile(root / "a.txt"), "alpha");
        EXPECT_FALSE(fs::is_symlink(root / "b.txt"));
        struct stat st;
        ASSERT_EQ(::stat((root / "b.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0222, 0u);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(namesIn(root), (std::vector<std::string>{"a.txt", "b.txt"}));

        // Again into an empty folder: new files only.
        fs::remove_all(root);
        runInstall(planInstall(dir / "demo.inf", root), reporter, options);
        EXPECT_EQ(readFile(root / "b.txt"), "beta");
        EXPECT_EQ(namesIn(root), (std::vector<std::string>{"a.txt", "b.txt"}));
    }
}

// A package of `count` small files f000, f001, ... installed into the root.
void writeManyFiles(const fs::path &dir, int count)
{
    std::vector<HandFile> files;
    std::string disks, names;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d", i);
        files.push_back({name, "file " + std::to_string(i)});
        disks += std::string(name) + "=1\r\n";
        names += std::string(name) + "\r\n";
    }
    writeFile(dir / "demo.cab", sarnith::test::handCabinet(files));
    writeFile(dir / "demo.inf", "[DefaultInstall]\r\nCopyFiles = files\r\n[SourceDisksNames]\r\n1=d,demo.cab\r\n"
                                "[DestinationDirs]\r\nfiles = 30\r\n[SourceDisksFiles]\r\n"
                                    + disks + "[files]\r\n" + names);
}

// Enough files that new ones are named while the next are written: targets
// taken by a hard link, a symbolic link or an old file here and there are
// replaced without writing through them, in either way of naming files.
TEST(InstallOutputsTest, ManyFilesAmongTakenTargetsAllTakeTheirNamesWhole)
{
    constexpr int kCount = 150;
    ScratchDir dir("install-many");
    writeManyFiles(dir.path(), kCount);
    writeFile(dir / "outside.txt", "precious");
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "files without a name" : "hidden names");
        const fs::path root = dir / (unnamed ? "unnamed" : "hidden");
        fs::create_directories(root);
        std::vector<std::string> expected;
        for (int i = 0; i < kCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03d", i);
            expected.push_back(name);
            if (i % 7 == 3)
                fs::create_hard_link(dir / "outside.txt", root / name);
            else if (i % 7 == 5)
                fs::create_symlink(dir / "outside.txt", root / name);
            else if (i % 11 == 0)
                writeFile(root / name, "old");
        }
        Silent reporter;
        InstallOptions options;
        options.unnamedFiles = unnamed;
        options.flushAheadFiles = 10;  // the background flush runs meanwhile too
        options.replaceBatchFiles = 8; // and taken targets are replaced on their thread
        const InstallResult result = runInstall(planInstall(dir / "demo.inf", root), reporter, options);
        ASSERT_EQ(result.installed.size(), expected.size());
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(result.installed[i], (root / expected[i]).string());
            EXPECT_FALSE(fs::is_symlink(root / expected[i])) << expected[i];
            EXPECT_EQ(readFile(root / expected[i]), "file " + std::to_string(i));
            EXPECT_EQ(fs::hard_link_count(root / expected[i]), 1u) << expected[i];
        }
        EXPECT_EQ(readFile(dir / "outside.txt"), "precious");
        EXPECT_EQ(namesIn(root), expected);
    }
}

// Stopped part way through many files: what the error lists as installed is
// exactly what is in the folder, each file whole, and nothing else is there.
TEST(InstallOutputsTest, StoppedAmongManyFilesLeavesExactlyTheListedOnesWhole)
{
    constexpr int kCount = 150;
    ScratchDir dir("install-many-stopped");
    writeManyFiles(dir.path(), kCount);
    for (const auto &[stopAt, unnamed] :
         {std::pair{std::size_t(20), true}, std::pair{std::size_t(100), true}, std::pair{std::size_t(100), false}}) {
        SCOPED_TRACE(std::to_string(stopAt) + (unnamed ? " files without a name" : " hidden names"));
        class Stopping : public Silent {
        public:
            explicit Stopping(std::size_t at) : FAt(at) {}
            bool cancelled() override { return started.size() >= FAt; }

        private:
            std::size_t FAt;
        } reporter(stopAt);
        const fs::path root = dir / ("root" + std::to_string(stopAt) + (unnamed ? "" : "-hidden"));
        fs::create_directories(root);
        InstallOptions options;
        options.flushAheadFiles = 10; // stopped while the background flush runs too
        options.unnamedFiles = unnamed;
        options.replaceBatchFiles = 8; // hidden names: stopped while a batch is put in place
        try {
            runInstall(planInstall(dir / "demo.inf", root), reporter, options);
            ADD_FAILURE() << "installed";
        } catch (const InstallError &e) {
            std::vector<std::string> listed;
            for (const std::string &path : e.installed())
                listed.push_back(fs::path(path).filename());
            std::sort(listed.begin(), listed.end());
            EXPECT_LT(listed.size(), stopAt);
            EXPECT_EQ(namesIn(root), listed);
            for (const std::string &name : listed)
                EXPECT_EQ(readFile(root / name), "file " + std::to_string(std::stoi(name.substr(1))));
        }
    }
}

// A target that cannot be replaced by the time its batch is put in place
// (a file swapped for a folder meanwhile): the error names it, what it lists
// as installed is exactly what took its name, the rest keep what was there,
// and no hidden file stays.
TEST(InstallOutputsTest, AReplacementFailingInItsBatchListsExactlyWhatIsInPlace)
{
    constexpr int kCount = 100;
    ScratchDir dir("install-replace-failure");
    writeManyFiles(dir.path(), kCount);
    const fs::path root = dir / "root";
    fs::create_directories(root);
    for (int i = 0; i < kCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d", i);
        writeFile(root / name, "old");
    }
    class Swapping : public Silent {
    public:
        explicit Swapping(fs::path root) : FRoot(std::move(root)) {}
        void installing(const std::string &target, std::size_t number, std::size_t count, std::uint64_t done,
                        std::uint64_t total) override
        {
            Silent::installing(target, number, count, done, total);
            if (number == 1) {
                fs::remove(FRoot / "f005");
                fs::create_directories(FRoot / "f005" / "inside");
            }
        }

    private:
        fs::path FRoot;
    } reporter(root);
    InstallOptions options;
    options.replaceBatchFiles = 8;
    try {
        runInstall(planInstall(dir / "demo.inf", root), reporter, options);
        ADD_FAILURE() << "installed";
    } catch (const InstallError &e) {
        EXPECT_NE(std::string(e.what()).find("f005"), std::string::npos) << e.what();
        std::set<std::string> listed;
        for (const std::string &path : e.installed())
            listed.insert(fs::path(path).filename());
        EXPECT_FALSE(listed.empty());
        EXPECT_EQ(listed.count("f005"), 0u);
        for (const std::string &name : namesIn(root)) {
            if (name == "f005") {
                EXPECT_TRUE(fs::is_directory(root / name));
                continue;
            }
            ASSERT_EQ(name.rfind(".sarnith", 0), std::string::npos) << name;
            EXPECT_EQ(readFile(root / name),
                      listed.count(name) ? "file " + std::to_string(std::stoi(name.substr(1))) : std::string("old"))
                << name;
        }
        EXPECT_EQ(namesIn(root).size(), std::size_t(kCount));
    }
}

// A reporter that hears the bytes within files and may stop at a given count.
class Counting : public InstallReporter {
public:
    void installing(const std::string &, std::size_t, std::size_t, std::uint64_t bytesDone, std::uint64_t) override
    {
        heard.push_back(bytesDone);
    }
    void progress(std::uint64_t bytesDone, std::uint64_t totalBytes) override
    {
        heard.push_back(bytesDone);
        total = totalBytes;
    }
    void finished(const std::vector<std::string> &) override {}
    bool cancelled() override { return stopAfter && !heard.empty() && heard.back() >= stopAfter; }

    std::vector<std::uint64_t> heard;
    std::uint64_t total = 0;
    std::uint64_t stopAfter = 0;
};

TEST(InstallProgressTest, ALargeFileMovesTheProgressAndCanBeStoppedHalfWay)
{
    constexpr std::size_t kLarge = 6u << 20;
    ScratchDir dir("install-progress");
    writeFile(dir / "demo.cab",
              sarnith::test::handCabinet({{"a.txt", "alpha"}, {"b.txt", sarnith::test::sampleBytes(kLarge, 9)}}));
    writeFile(dir / "demo.inf", simpleScript("a.txt\r\nb.txt\r\n", "files = 30"));
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "files without a name" : "hidden names");
        InstallOptions options;
        options.unnamedFiles = unnamed;
        const fs::path root = dir / (unnamed ? "whole" : "whole-hidden");
        Counting whole;
        runInstall(planInstall(dir / "demo.inf", root), whole, options);
        // 0 before a.txt, 5 before b.txt, then at least one step per MiB of it.
        ASSERT_GE(whole.heard.size(), 2u + kLarge / kProgressStep - 1);
        EXPECT_TRUE(std::is_sorted(whole.heard.begin(), whole.heard.end()));
        EXPECT_GT(whole.heard.back(), 5u + kLarge / 2);
        EXPECT_EQ(whole.total, 5u + kLarge);

        // Stopped inside b.txt: b.txt is not there, and nothing of it.
        const fs::path stopped = dir / (unnamed ? "stopped" : "stopped-hidden");
        Counting stopper;
        stopper.stopAfter = 5 + 2 * kProgressStep;
        EXPECT_THROW(runInstall(planInstall(dir / "demo.inf", stopped), stopper, options), InstallError);
        EXPECT_LT(stopper.heard.back(), 5u + kLarge);
        EXPECT_FALSE(fs::exists(stopped / "b.txt"));
        for (const std::string &name : namesIn(stopped))
            EXPECT_EQ(name, "a.txt") << "left behind";
    }
}

// What InstallConsole printed on `write`'s side of a pipe or terminal.
std::string consoleLines(int writeFd, int readFd)
{
    std::FILE *out = ::fdopen(writeFd, "w");
    {
        InstallConsole console(out);
        console.installing("/root/big.bin", 1, 2, 0, 10000000);
        for (std::uint64_t done = kProgressStep; done < 9000000; done += kProgressStep)
            console.progress(done, 10000000);
        console.installing("/root/small.txt", 2, 2, 9000000, 10000000);
    }
    std::fclose(out);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(readFd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(InstallConsoleTest, ALargeFileShowsItsProgressOnATerminalOnly)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string piped = consoleLines(pipeFds[1], pipeFds[0]);
    ::close(pipeFds[0]);
    EXPECT_EQ(piped, "[1/2] /root/big.bin\n[2/2] /root/small.txt\n");

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    const std::string shown = consoleLines(slave, master);
    ::close(master);
    // Each tenth of the bytes once, between the file lines.
    EXPECT_NE(shown.find("[1/2] /root/big.bin\r\n      10% of 10.0 MB\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("      80% of 10.0 MB\r\n[2/2] /root/small.txt"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("90%"), std::string::npos) << shown;
}

TEST(InstallFailureTextTest, OneLineForEachRecordWhateverTheNamesHold)
{
    const std::string hostile = "/root/a\nb\x1b[31m\rc\x9b.txt";
    const InstallError error("cannot install " + hostile + ": No space left on device", hostile,
                             {"/root/first\n.txt", hostile});
    const std::vector<std::string> lines = installFailureLines(error);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Installed before the failure, and kept:");
    for (const std::string &line : lines)
        for (unsigned char c : line)
            EXPECT_TRUE(c >= 0x20 && c != 0x7f && c != 0x9b) << line;
    std::string joined;
    for (const std::string &line : lines)
        joined += (joined.empty() ? "" : "\n") + line;
    EXPECT_EQ(installFailureText(error), joined);
    EXPECT_EQ(installFailureLines(InstallError("no file")).back(), "No file was installed.");
}

TEST(InstallRootTest, DestDirElseRootForTheAdministratorElseHome)
{
    // Each case in a child of its own: it changes the environment and the user.
    const struct {
        const char *what;
        const char *destDir;
        bool dropToNobody;
        const char *expected;
    } cases[] = {
        {"staging", "/tmp/stage", false, "/tmp/stage"},
        {"the administrator", nullptr, false, "/"},
        {"an empty DESTDIR counts as none", "", false, "/"},
        {"an end user", nullptr, true, "/home/enduser"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.destDir)
                ::setenv("DESTDIR", c.destDir, 1);
            else
                ::unsetenv("DESTDIR");
            ::setenv("HOME", "/home/enduser", 1);
            if (c.dropToNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            ::_exit(installRoot() == c.expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(InstallDirectoryTest, JoinsEitherSeparatorAndRefusesClimbing)
{
    const struct {
        const char *root;
        const char *directory;
        const char *joined;
    } cases[] = {
        {"/", "myinstall\\directory", "/myinstall/directory"},
        {"/home/u", "", "/home/u"},
        {"/home/u/", "a/./b\\\\c\\", "/home/u/a/b/c"},
        {"/stage", "\\abs\\path", "/stage/abs/path"},
        {"/stage", "a..b\\..c", "/stage/a..b/..c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(joinInstallDirectory(c.root, c.directory), c.joined) << c.directory;
    EXPECT_THROW(joinInstallDirectory("/stage", "a\\..\\b"), InstallError);
    EXPECT_THROW(joinInstallDirectory("/stage", ".."), InstallError);
}

} // namespace
