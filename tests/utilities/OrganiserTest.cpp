#include "support/TestSupport.h"
#include "utilities/Organiser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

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
        {"/d/X.CAB", true},        {"/d/x.Cab", true},     {"/d/x.cab", true},      {"/d/.cab", true},
        {"/d/x.cab.old", false},   {"/d/x.cabinet", false}, {"/d/x.ca", false},     {"/d.cab/x", false},
        {"/d/cab", false},         {"x.cab", true},        {"/d/x.c\xc3\xa1" "b", false}, {"", false},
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
        {"ext4", "/", true},           {"overlay", "/", true},        {"vfat", "/media/usb", true},
        {"tmpfs", "/tmp", true},       {"ext4", "/run/media/u/usb", true}, {"proc", "/proc", false},
        {"sysfs", "/sys", false},      {"devtmpfs", "/dev", false},   {"tmpfs", "/dev/shm", false},
        {"tmpfs", "/run/user/1000", false}, {"cgroup2", "/sys/fs/cgroup", false}, {"tmpfs", "/running", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(holdsUserFiles(c.type, c.mountPoint), c.offered) << c.type << " " << c.mountPoint;
}
