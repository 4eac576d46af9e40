#include "utilities/FileIterator.h"
#include "platform/IoError.h"
#include "support/PrivateMounts.h"
#include "support/TestSupport.h"
#include "utilities/FileIteratorThread.h"
#include "utilities/Organiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace sarnith::utilities;
using sarnith::platform::TComponent;
using sarnith::test::PrivateMounts;
using sarnith::test::runProgram;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

namespace {

// A small drive: files of every kind the walk must tell apart, a hidden
// folder, a nested folder, a link back to the root, and two mounts below the
// root that belong to other drives.
struct Drive {
    ScratchDir dir{"walk"};
    PrivateMounts mounts;
    std::string root = dir.path().string();
    bool mounted = false;

    Drive()
    {
        for (const char *name : {"a.cab", "X.CAB", "x.cab.old", "x.cabinet", ".hidden.cab", ".cab"})
            writeFile(dir / name, "f");
        fs::create_directories(dir / ".cache");
        writeFile(dir / ".cache" / "cached.cab", "f");
        fs::create_directories(dir / "sub" / "nested");
        writeFile(dir / "sub" / "b.cab", "f");
        writeFile(dir / "sub" / "nested" / "deep.Cab", "f");
        fs::create_directory_symlink(dir.path(), dir / "loop");
        fs::create_symlink("a.cab", dir / "link.cab");
        ::mkfifo((dir / "pipe.cab").c_str(), 0600);
        fs::create_directory(dir / "tmp");
        fs::create_directory(dir / "again");
        mounted = mounts.tmpfs(dir / "tmp") && mounts.bind(dir / "sub", dir / "again");
        if (mounted)
            writeFile(dir / "tmp" / "other.cab", "f");
    }
};

struct Reports {
    std::vector<std::string> events; // "activate", "query NAME", "add NAME", "terminate"
    std::vector<std::string> added;
};

// Connects every event, the query letting through what `pass` accepts.
void record(TFileIterator &it, Reports &r, bool (*pass)(std::string_view) = nullptr)
{
    it.OnActivate = [&r](TComponent *) { r.events.push_back("activate"); };
    it.OnTerminate = [&r](TComponent *) { r.events.push_back("terminate"); };
    it.OnAddFileQuery = [&r, pass](TComponent *, const std::string &name, const TFileInfo &, bool &canAdd) {
        EXPECT_TRUE(canAdd);
        r.events.push_back("query " + name);
        if (pass)
            canAdd = pass(name);
    };
    it.OnAddFile = [&r](TComponent *, const std::string &name, const TFileInfo &) {
        r.events.push_back("add " + name);
        r.added.push_back(name);
    };
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FileIterator, WalksOneDriveAndReportsWhatTheOptionsAsk)
{
    Drive drive;
    if (!drive.mounted)
        GTEST_SKIP() << "mounting is not permitted here";
    const std::string r = drive.root;
    const std::vector<std::string> everyFile = {r + "/.cab",      r + "/.hidden.cab", r + "/X.CAB",
                                                r + "/a.cab",     r + "/sub/b.cab",   r + "/sub/nested/deep.Cab",
                                                r + "/x.cab.old", r + "/x.cabinet"};
    struct Case {
        const char *what;
        std::string root;
        TFileIteratorOptions options;
        bool cabinetsOnly;
        std::vector<std::string> expected;
    } cases[] = {
        {"full paths, recursive", r, {fiPath, fiRecurseFolders}, false, everyFile},
        {"a final separator changes nothing", r + "/", {fiPath, fiRecurseFolders}, false, everyFile},
        {"bare names",
         r,
         {fiRecurseFolders},
         false,
         {".cab", ".hidden.cab", "X.CAB", "a.cab", "b.cab", "deep.Cab", "x.cab.old", "x.cabinet"}},
        {"the root folder only",
         r,
         {fiPath},
         false,
         {r + "/.cab", r + "/.hidden.cab", r + "/X.CAB", r + "/a.cab", r + "/x.cab.old", r + "/x.cabinet"}},
        {"the organiser's filter",
         r,
         {fiPath, fiDetails, fiRecurseFolders},
         true,
         {r + "/.cab", r + "/.hidden.cab", r + "/X.CAB", r + "/a.cab", r + "/sub/b.cab", r + "/sub/nested/deep.Cab"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TFileIterator it;
        it.SetRootFolder(c.root);
        it.SetOptions(c.options);
        Reports reports;
        record(it, reports, c.cabinetsOnly ? isCabinetName : nullptr);
        it.Iterate();
        EXPECT_TRUE(it.Idle());
        EXPECT_EQ(sorted(reports.added), c.expected);
        ASSERT_GE(reports.events.size(), 2u);
        EXPECT_EQ(reports.events.front(), "activate");
        EXPECT_EQ(reports.events.back(), "terminate");
        // Each file's query comes right before its report, if it has one.
        for (std::size_t i = 1; i + 1 < reports.events.size(); ++i) {
            if (reports.events[i].rfind("add ", 0) == 0) {
                EXPECT_EQ(reports.events[i - 1], "query " + reports.events[i].substr(4));
            }
        }
        // Depth first: a sub-folder's files come together.
        if (c.options.contains(fiPath) && c.options.contains(fiRecurseFolders)) {
            auto inSub = [&](const std::string &n) { return n.rfind(r + "/sub/", 0) == 0; };
            auto first = std::find_if(reports.added.begin(), reports.added.end(), inSub);
            auto last = std::find_if(reports.added.rbegin(), reports.added.rend(), inSub).base();
            EXPECT_TRUE(std::all_of(first, last, inSub));
        }
    }
}

TEST(FileIterator, HandlersDecideWhetherAnythingIsRead)
{
    ScratchDir dir("walk");
    writeFile(dir / "a.cab", "f");
    TFileIterator it;
    it.SetRootFolder(dir.path().string());
    Reports reports;
    it.OnActivate = [&](TComponent *) { reports.events.push_back("activate"); };
    it.OnTerminate = [&](TComponent *) { reports.events.push_back("terminate"); };
    it.Iterate();
    EXPECT_TRUE(reports.events.empty());

    it.OnAddFileQuery = [&](TComponent *, const std::string &name, const TFileInfo &, bool &) {
        reports.events.push_back("query " + name);
    };
    it.Iterate();
    EXPECT_EQ(reports.events,
              (std::vector<std::string>{"activate", "query " + dir.path().string() + "/a.cab", "terminate"}));

    reports.events.clear();
    it.SetRootFolder(dir.path().string() + "/missing");
    it.Iterate();
    EXPECT_EQ(reports.events, (std::vector<std::string>{"activate", "terminate"}));
}

TEST(FileIterator, DetailsAreFilledOnlyWhenAsked)
{
    ScratchDir dir("walk");
    writeFile(dir / ".ro.cab", std::string(70000, 'x'));
    ::chmod((dir / ".ro.cab").c_str(), 0444);
    const struct timespec times[2] = {{0, 0}, {0, 0}};
    ::utimensat(AT_FDCWD, (dir / ".ro.cab").c_str(), times, 0);
    for (bool details : {true, false}) {
        TFileIterator it;
        it.SetRootFolder(dir.path().string());
        it.SetOptions(details ? TFileIteratorOptions{fiDetails} : TFileIteratorOptions{});
        TFileInfo seen{-1, -1, -1};
        it.OnAddFile = [&](TComponent *, const std::string &, const TFileInfo &info) { seen = info; };
        it.Iterate();
        if (details) {
            EXPECT_EQ(seen.Size, 70000);
            EXPECT_EQ(seen.Time, (((0 << 9) | (1 << 5) | 1) << 16)); // before 1980: its first day
            EXPECT_EQ(seen.Attr, 0x01 | 0x02 | 0x20);
        } else {
            EXPECT_EQ(seen.Size, 0);
            EXPECT_EQ(seen.Time, 0);
            EXPECT_EQ(seen.Attr, 0);
        }
    }
}

TEST(FileIterator, OptionsAndLoading)
{
    TFileIterator it;
    EXPECT_EQ(it.Options(), (TFileIteratorOptions{fiPath, fiDetails, fiRecurseFolders}));
    EXPECT_EQ(it.Options().bits(), 7);
    EXPECT_EQ(TFileIteratorOptions{fiRecurseFolders}.bits(), 4);
    EXPECT_TRUE(it.Idle());
    EXPECT_EQ(it.RootFolder(), "/");
    it.Stop(); // nothing to stop
    EXPECT_TRUE(it.Idle());
}

// Two thousand folders, each one inside the one before, far more than a
// process may hold open; beside each two folders with a cabinet, so that the
// walk comes back up to folders it had to let go of, and one at the bottom.
TEST(FileIterator, ATreeDeeperThanTheOpenFilesLimitIsWalkedWhole)
{
    ScratchDir dir("deep");
    PrivateMounts mounts;
    if (!mounts.tmpfs(dir.path().string(), "size=64m"))
        GTEST_SKIP() << "mounting is not permitted here";
    constexpr int kLevels = 2000;
    std::vector<std::string> expected;
    std::string path = dir.path().string();
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level <= kLevels; ++level) {
        if (level == kLevels) {
            ::close(::openat(fd, "last.cab", O_CREAT | O_WRONLY, 0644));
            expected.push_back(path + "/last.cab");
            break;
        }
        // Made before and after the way down, so one of them comes after it
        // whatever order the filesystem lists them in.
        for (const char *name : {"a", "d", "z"})
            ASSERT_EQ(::mkdirat(fd, name, 0755), 0);
        for (const char *name : {"a", "z"}) {
            const int side = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
            ::close(::openat(side, "x.cab", O_CREAT | O_WRONLY, 0644));
            ::close(side);
            expected.push_back(path + "/" + name + "/x.cab");
        }
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += "/d";
    }
    ::close(fd);
    std::sort(expected.begin(), expected.end());

    const auto walk = [&dir](std::vector<std::string> &found, std::vector<std::string> &errors) {
        findCabinets(
            dir.path().string(), [&](const FoundCabinet &c) { found.push_back(c.path); },
            [&](const std::string &folder, int error) {
                errors.push_back(folder + ": " + sarnith::platform::errnoText(error));
            });
        std::sort(found.begin(), found.end());
    };
    std::vector<std::string> found, errors;
    walk(found, errors);
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_TRUE(found == expected) << found.size() << " of " << expected.size() << " found";

    // The same with room for a handful of descriptors only.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit few = {16, 16};
        ::setrlimit(RLIMIT_NOFILE, &few);
        std::vector<std::string> inChild, errorsInChild;
        walk(inChild, errorsInChild);
        ::_exit(inChild == expected && errorsInChild.empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the walk lost files under a low limit";

    // find's answer is the same.
    const auto find = runProgram({"find", dir.path().string(), "-type", "f", "-name", "*.cab"});
    ASSERT_EQ(find.status, 0) << find.err;
    std::vector<std::string> byFind;
    for (std::size_t at = 0, end; (end = find.out.find('\n', at)) != std::string::npos; at = end + 1)
        byFind.push_back(find.out.substr(at, end - at));
    std::sort(byFind.begin(), byFind.end());
    EXPECT_TRUE(byFind == found);
}
