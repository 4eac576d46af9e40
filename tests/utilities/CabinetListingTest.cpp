#include "utilities/CabinetListing.h"
#include "platform/IoError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace sarnith::utilities;
using sarnith::platform::ChildProcess;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

namespace {

// A scratch folder as the current directory, with a lister that writes each
// argument it gets on a line of its own, in brackets.
struct ListingFolder {
    ScratchDir dir{"listing"};
    fs::path previous = fs::current_path();
    std::string lister = (dir / "lister").string();

    ListingFolder()
    {
        writeFile(lister, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
        fs::permissions(lister, fs::perms::owner_all);
        fs::current_path(dir.path());
    }
    ~ListingFolder() { fs::current_path(previous); }
};

} // namespace

TEST(CabinetListing, TheNameReachesTheListerAsOnePlainArgument)
{
    ListingFolder folder;
    const struct {
        std::string typed;
        std::vector<std::string> listing;
    } cases[] = {
        {"\"/cabs/my files.cab\"", {"[l]", "[/cabs/my files.cab]"}},
        {"plain.cab", {"[l]", "[plain.cab]"}},
        {"", {"[l]", "[]"}},
        {"a;touch x.cab", {"[l]", "[a;touch x.cab]"}},
        {"$(id).cab", {"[l]", "[$(id).cab]"}},
        {"`id` > y.cab | z", {"[l]", "[`id` > y.cab | z]"}},
        {"\"", {"[l]", "[\"]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        ChildProcess lister;
        ASSERT_TRUE(startListing(lister, folder.lister, c.typed));
        EXPECT_EQ(lister.wait(), 0);
        EXPECT_EQ(readListing(), c.listing);
    }
    EXPECT_FALSE(fs::exists(folder.dir / "x.cab"));
    EXPECT_FALSE(fs::exists(folder.dir / "y.cab"));
}

TEST(CabinetListing, ALongNameOrAMissingListerLeavesTheLastListing)
{
    ListingFolder folder;
    writeFile(folder.dir / "cabinf.txt", "earlier\r\nlisting\n");
    const std::string longest(512 - commandLineLength(""), 'n');
    EXPECT_THROW(
        {
            ChildProcess lister;
            startListing(lister, folder.lister, longest + "n");
        },
        ListingError);
    ChildProcess missing;
    EXPECT_FALSE(startListing(missing, (folder.dir / "no-such-lister").string(), "a.cab"));
    EXPECT_EQ(readListing(), (std::vector<std::string>{"earlier", "listing"}));

    ChildProcess lister;
    ASSERT_TRUE(startListing(lister, folder.lister, longest));
    lister.wait();
    EXPECT_EQ(readListing(), (std::vector<std::string>{"[l]", "[" + longest + "]"}));

    fs::remove(folder.dir / "cabinf.txt");
    EXPECT_THROW(readListing(), sarnith::platform::IoError);
}
