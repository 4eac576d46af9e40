#include "utilities/Organiser.h"
#include "support/Attacks.h"
#include "support/PrivateMounts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace sarnith::utilities;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

TEST(Organiser, TheFilterTakesTheExtensionAfterTheLastDot)
{
    const struct {
        const char *name;
        bool listed;
    } cases[] = {
        {"/d/X.CAB", true},
        {"/d/x.Cab", true},
        {"/d/x.cab", true},
        {"/d/.cab", true},
        {"/d/x.cab.old", false},
        {"/d/x.cabinet", false},
        {"/d/x.ca", false},
        {"/d.cab/x", false},
        {"/d/cab", false},
        {"x.cab", true},
        {"/d/x.c\xc3\xa1"
         "b",
         false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isCabinetName(c.name), c.listed) << c.name;
}

TEST(Organiser, TargetIsTheFolderAsTypedAndTheFileName)
{
    EXPECT_EQ(organiseTarget("/store", "/a/b/x.cab"), "/store/x.cab");
    EXPECT_EQ(organiseTarget("", "/a/x.cab"), "/x.cab");
    EXPECT_EQ(organiseTarget("/store/", "/a/x.cab"), "/store//x.cab");
}

TEST(Organiser, TwoCabinetsOfOneNameMoveOnceAndNoneIsLost)
{
    ScratchDir dir("organise");
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    fs::create_directories(dir / "store");
    writeFile(dir / "one" / "x.cab", "first");
    writeFile(dir / "two" / "x.cab", "second");
    const std::string store = (dir / "store").string();
    Organiser organiser(store);
    EXPECT_EQ(organiser.move({(dir / "one" / "x.cab").string(), {}}).error, 0);
    const MoveOutcome second = organiser.move({(dir / "two" / "x.cab").string(), {}});
    EXPECT_EQ(second.error, EEXIST);
    EXPECT_EQ(second.target, store + "/x.cab");
    EXPECT_EQ(readFile(dir / "store" / "x.cab"), "first");
    EXPECT_EQ(readFile(dir / "two" / "x.cab"), "second");
    EXPECT_EQ(Organiser((dir / "missing").string()).move({(dir / "two" / "x.cab").string(), {}}).error, ENOENT);
}

TEST(Organiser, DrivesAreTheFilesystemsThatHoldUserFiles)
{
    const struct {
        const char *type;
        const char *mountPoint;
        bool offered;
    } cases[] = {
        {"ext4", "/", true},
        {"overlay", "/", true},
        {"vfat", "/media/usb", true},
        {"tmpfs", "/tmp", true},
        {"ext4", "/run/media/u/usb", true},
        {"proc", "/proc", false},
        {"sysfs", "/sys", false},
        {"devtmpfs", "/dev", false},
        {"tmpfs", "/dev/shm", false},
        {"tmpfs", "/run/user/1000", false},
        {"cgroup2", "/sys/fs/cgroup", false},
        {"tmpfs", "/running", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(holdsUserFiles(c.type, c.mountPoint), c.offered) << c.type << " " << c.mountPoint;
}

TEST(Organiser, AFolderSwappedForALinkAfterTheSearchKeepsEveryFileWhereItIs)
{
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across filesystems" : "within a filesystem");
        ScratchDir dir("organise");
        sarnith::test::PrivateMounts mounts;
        fs::create_directories(dir / "tree" / "sub");
        fs::create_directories(dir / "private");
        fs::create_directories(dir / "store");
        fs::permissions(dir / "private", fs::perms::owner_all);
        writeFile(dir / "tree" / "sub" / "x.cab", "found by the search");
        writeFile(dir / "private" / "x.cab", "never searched");
        if (across && !mounts.tmpfs(dir / "store"))
            GTEST_SKIP() << "mounting is not permitted here";
        std::vector<FoundCabinet> found;
        findCabinets((dir / "tree").string(), [&](const FoundCabinet &c) { found.push_back(c); });
        ASSERT_EQ(found.size(), 1u);

        const fs::path aside = sarnith::test::swapForLink(dir / "tree" / "sub", dir / "private");
        const MoveOutcome outcome = Organiser((dir / "store").string()).move(found[0]);
        EXPECT_EQ(outcome.error, ESTALE);
        EXPECT_EQ(moveErrorText(outcome.error), "the folder is not the one searched any more");
        EXPECT_TRUE(fs::is_empty(dir / "store"));
        EXPECT_EQ(readFile(dir / "private" / "x.cab"), "never searched");
        EXPECT_EQ(readFile(aside / "x.cab"), "found by the search");

        // Put back, the same folder moves.
        fs::remove(dir / "tree" / "sub");
        fs::rename(aside, dir / "tree" / "sub");
        EXPECT_EQ(Organiser((dir / "store").string()).move(found[0]).error, 0);
        EXPECT_EQ(readFile(dir / "store" / "x.cab"), "found by the search");
    }
}

// Across filesystems a cabinet still being written (a download in progress)
// is not removed after its copy: both stay, and the reason it stayed says so.
TEST(Organiser, ACabinetWrittenToWhileItIsCopiedStaysBesideItsCopy)
{
    ScratchDir dir("organise-download");
    sarnith::test::PrivateMounts mounts;
    fs::create_directories(dir / "downloads");
    fs::create_directories(dir / "store");
    if (!mounts.tmpfs(dir / "store"))
        GTEST_SKIP() << "mounting is not permitted here";
    const std::string start(100000, 'd');
    writeFile(dir / "downloads" / "x.cab", start);
    std::vector<FoundCabinet> found;
    findCabinets((dir / "downloads").string(), [&](const FoundCabinet &c) { found.push_back(c); });
    ASSERT_EQ(found.size(), 1u);

    bool appended = false;
    const MoveOutcome outcome = Organiser((dir / "store").string()).move(found[0], [&] {
        if (!appended)
            std::ofstream(dir / "downloads" / "x.cab", std::ios::app) << "more of the download";
        appended = true;
        return false;
    });
    EXPECT_FALSE(outcome.moved());
    EXPECT_TRUE(outcome.sourceKept);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_NE(stayedText(outcome).find("changed while it was copied"), std::string::npos) << stayedText(outcome);
    EXPECT_EQ(readFile(dir / "downloads" / "x.cab"), start + "more of the download");
    EXPECT_TRUE(fs::exists(dir / "store" / "x.cab"));
}
