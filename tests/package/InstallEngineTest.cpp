// The install engine on setup scripts written by hand and on packages that
// must not install: what lands where, and what a failure leaves behind.

#include "package/InstallEngine.h"
#include "support/HandCabinets.h"
#include "support/PrivateMounts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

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
