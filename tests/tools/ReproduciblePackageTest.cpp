// Under SOURCE_DATE_EPOCH a package is the same bytes whoever makes it: the
// time zone, umask, locale, thread count, the order of the files on disk and
// the files' checkout times change nothing. The stored times are read in UTC
// and never later than the variable says; a value that is no count of
// seconds stops the command before anything is written.

#include "cabinet/CabinetReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using sarnith::cabinet::CabinetEntry;
using sarnith::cabinet::CabinetReader;
using sarnith::test::CommandResult;
using sarnith::test::readFile;
using sarnith::test::runCommand;
using sarnith::test::ScratchDir;
using sarnith::test::shellQuote;
using sarnith::test::writeFile;

const std::string kCli = std::string(SARNITH_BIN_DIR) + "/sarnith-cli";

// 2001-09-09 01:46:40 UTC.
constexpr long long kEpoch = 1000000000;

void setModified(const fs::path &path, long long seconds)
{
    const struct timespec times[2] = {{static_cast<std::time_t>(seconds), 0}, {static_cast<std::time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Bytes that deflate cannot shrink much, so that a file takes several blocks.
std::string noise(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (char &byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// The files of one package, written into `src` in the given order.
void writeSources(const fs::path &src, bool reversed)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        {"alpha.txt", "alpha\n"}, {"Beta.txt", std::string(100000, 'b')}, {"gamma.bin", noise(200000, 7)},
        {".hidden", "hidden\n"},  {"locked.txt", "read-only\n"},
    };
    fs::create_directories(src);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto &[name, bytes] = files[reversed ? files.size() - 1 - i : i];
        writeFile(src / name, bytes);
    }
    // The read-only bit is an input: the same in both runs.
    fs::permissions(src / "locked.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// sarnith-cli COMMAND in `dir` under the shell prefix `setting` (umask,
// variables), the FILEs found in src in the order the disk gives them.
CommandResult runIn(const fs::path &dir, const std::string &setting, const std::string &command)
{
    return runCommand(setting + " " + shellQuote(kCli) + " " + command + " $(find src -type f)", dir);
}

TEST(ReproduciblePackage, SameInputGivesTheSameBytesWhateverTheMachineAndCheckout)
{
#ifdef SARNITH_NO_SETUP_IMAGE
    GTEST_SKIP() << "this build carries no SETUP.EXE to write";
#endif
    ScratchDir dir("reproducible");
    writeFile(dir / "pass", "correct horse battery staple\n");
    const std::string epoch = "SOURCE_DATE_EPOCH=" + std::to_string(kEpoch);
    const struct Run {
        const char *folder;
        std::string setting;  // what differs between two machines
        bool reversed;        // the files made in the other order
        long long modified;   // their checkout time
        bool privateCheckout; // checked out under umask 077
    } runs[] = {
        {"one", "umask 022; TZ=UTC0 LC_ALL=C.UTF-8 SARNITH_THREADS=1", false,
         static_cast<long long>(std::time(nullptr)), false},
        {"two and more", "umask 077; TZ=XYZ-14 LC_ALL=C SARNITH_THREADS=3", true, 1420070400, true},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.folder);
        const fs::path folder = dir / run.folder;
        writeSources(folder / "src", run.reversed);
        for (const auto &entry : fs::directory_iterator(folder / "src")) {
            setModified(entry.path(), run.modified);
            if (run.privateCheckout)
                fs::permissions(entry.path(), fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove);
        }
        fs::create_directories(folder / "out");
        writeFile(folder / "out" / "readme.txt", "Read me.\n");
        const CommandResult made = runIn(folder, run.setting + " " + epoch,
                                         "package -q --name demo --dir out --title 'Demo 2.0' --pass-file ../pass");
        ASSERT_EQ(made.status, 0) << made.output();
        // Today's behaviour without the variable: local times, as the files say.
        fs::create_directories(folder / "plain");
        const CommandResult plain = runIn(folder, run.setting, "compress -q --name demo --dir plain");
        ASSERT_EQ(plain.status, 0) << plain.output();
    }
    const fs::path one = dir / "one", two = dir / "two and more";
    for (const char *file : {"demo.in_", "demo.ecf", "SETUP.EXE", "setup.ini", "readme.txt", "demo.cab", "demo.inf"}) {
        SCOPED_TRACE(file);
        const std::string first = readFile(one / "out" / file);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first == readFile(two / "out" / file)) << "the two runs wrote different bytes";
    }
    // The same files without the variable: the checkout times and zones show.
    EXPECT_FALSE(readFile(one / "plain" / "demo.cab") == readFile(two / "plain" / "demo.cab"));
    // The read-only and hidden bits came through.
    const CabinetReader cabinet = CabinetReader::open((one / "out" / "demo.cab").string());
    ASSERT_EQ(cabinet.entries().size(), 5u);
    for (const CabinetEntry &entry : cabinet.entries()) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.has(sarnith::platform::kAttrReadOnly), entry.name == "locked.txt");
        EXPECT_EQ(entry.has(sarnith::platform::kAttrHidden), entry.name == ".hidden");
    }
}

TEST(ReproduciblePackage, StoredTimesAreClampedToTheEpochAndReadInUtc)
{
    const struct {
        const char *what;
        const char *epoch; // nullptr: not set
        long long modified;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"a file newer than the epoch stores the epoch", "1000000000", 1700000000, 2001, 9, 9, 1, 46, 40},
        {"an older file stores its own time, in UTC", "1000000000", 946684803, 2000, 1, 1, 0, 0, 2},
        {"an epoch before 1980 stores the format's first day", "0", 1700000000, 1980, 1, 1, 0, 0, 0},
        {"a file from before 1980 stores the first day", "1000000000", 86400, 1980, 1, 1, 0, 0, 0},
        {"an epoch past every time keeps the file's", "99999999999999999999999", 946684803, 2000, 1, 1, 0, 0, 2},
        {"without the variable the local time is stored", nullptr, 946684803, 2000, 1, 1, 14, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("clamp");
        writeFile(dir / "file.txt", "data\n");
        setModified(dir / "file.txt", c.modified);
        fs::create_directories(dir / "out");
        // A zone fourteen hours east of UTC, so that a local time would show.
        std::string setting = "TZ=XYZ-14";
        if (c.epoch)
            setting += std::string(" SOURCE_DATE_EPOCH=") + c.epoch;
        const CommandResult result =
            runCommand(setting + " " + shellQuote(kCli) + " compress -q --name t --dir out file.txt", dir.path());
        ASSERT_EQ(result.status, 0) << result.output();
        const CabinetReader cabinet = CabinetReader::open((dir / "out" / "t.cab").string());
        ASSERT_EQ(cabinet.entries().size(), 1u);
        const CabinetEntry &e = cabinet.entries().front();
        EXPECT_EQ((std::vector<int>{e.year, e.month, e.day, e.hour, e.minute, e.second}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}));
    }
}

TEST(ReproduciblePackage, MalformedEpochIsRefusedByNameBeforeAnythingIsWritten)
{
#ifdef SARNITH_NO_SETUP_IMAGE
    GTEST_SKIP() << "this build carries no SETUP.EXE to write";
#endif
    const char *const values[] = {"", "abc", "12x", "-1", "+5", " 1", "1 ", "1.5", "0x10", "1e9", "\x1b[2J"};
    const char *const commands[] = {"compress --name demo --dir out",
                                    "compress --self-extracting --name demo --dir out",
                                    "package --name demo --dir out --pass-file ../pass"};
    for (const char *value : values) {
        for (const char *command : commands) {
            SCOPED_TRACE(std::string(command) + " with \"" + value + "\"");
            ScratchDir dir("malformed");
            writeFile(dir / "pass", "correct horse battery staple\n");
            fs::create_directories(dir / "run" / "src");
            writeFile(dir / "run" / "src" / "a.txt", "a\n");
            fs::create_directories(dir / "run" / "out");
            // An older cabinet stays as it was.
            writeFile(dir / "run" / "out" / "demo.cab", "older");
            const CommandResult result =
                runIn(dir / "run", "SOURCE_DATE_EPOCH=" + shellQuote(value), std::string(command) + " -q");
            EXPECT_EQ(result.status, 1) << result.output();
            EXPECT_NE(result.err.find("SOURCE_DATE_EPOCH is not a decimal count of seconds"), std::string::npos)
                << result.err;
            // Shown through the terminal filter: no escape reaches the terminal.
            EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
            EXPECT_EQ(readFile(dir / "run" / "out" / "demo.cab"), "older");
            std::vector<std::string> left;
            for (const auto &entry : fs::directory_iterator(dir / "run" / "out"))
                left.push_back(entry.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"demo.cab"});
        }
    }
}

} // namespace
