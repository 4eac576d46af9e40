#include "support/Attacks.h"
#include "support/TestSupport.h"
#include "utilities/Organiser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using sarnith::test::readFile;
using sarnith::test::runCommand;
using sarnith::test::ScratchDir;
using sarnith::test::shellQuote;
using sarnith::test::writeFile;

namespace {

const std::string kCli = std::string(SARNITH_BIN_DIR) + "/sarnith-cli";

sarnith::test::CommandResult cli(const std::string &arguments)
{
    return runCommand(shellQuote(kCli) + " " + arguments);
}

} // namespace

TEST(UtilitiesCli, SearchPrintsTheCabinetsInTheWalksOrder)
{
    ScratchDir dir("cli-search");
    fs::create_directories(dir / "a" / "b");
    fs::create_directories(dir / ".hidden");
    for (const char *name : {"one.cab", "TWO.CAB", "a/three.Cab", "a/b/four.cab", "a/b/x.cab.old", ".hidden/no.cab",
                             "notes.txt", "we ird\nname.cab"})
        writeFile(dir / name, "f");
    std::string expected, nulEnded;
    sarnith::utilities::findCabinets(dir.path().string(), [&](const sarnith::utilities::FoundCabinet &c) {
        expected += c.path + "\n";
        nulEnded += c.path + '\0';
    });
    EXPECT_NE(expected.find("/a/b/four.cab\n"), std::string::npos);
    EXPECT_EQ(expected.find("no.cab"), std::string::npos);

    const auto result = cli("search " + shellQuote(dir.path().string()));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);

    EXPECT_EQ(cli("search " + shellQuote((dir / "missing").string())).status, 1);
    EXPECT_EQ(cli("search").status, 2);
    EXPECT_EQ(cli("search a b").status, 2);
}

TEST(UtilitiesCli, OrganiseMovesEachCabinetOnceAndSaysWhatItLeft)
{
    ScratchDir dir("cli-organise");
    fs::create_directories(dir / "src" / "deep");
    fs::create_directories(dir / "store");
    writeFile(dir / "src" / "a.cab", "a");
    writeFile(dir / "src" / "deep" / "a.cab", "deep a");
    writeFile(dir / "src" / "B.CAB", "b");
    writeFile(dir / "given.cab", "given");
    writeFile(dir / "notes.txt", "notes");
    const std::string store = (dir / "store").string();

    const auto result =
        cli("organise --to " + shellQuote(store) + " " + shellQuote((dir / "src").string()) + " "
            + shellQuote((dir / "given.cab").string()) + " " + shellQuote((dir / "notes.txt").string()));
    EXPECT_EQ(result.status, 1) << result.output();
    EXPECT_NE(result.out.find("moved " + (dir / "given.cab").string() + " -> " + store + "/given.cab\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("left " + (dir / "notes.txt").string() + ": not a cabinet file\n"), std::string::npos);
    EXPECT_NE(result.out.find(": File exists (" + store + "/a.cab)\n"), std::string::npos) << result.out;
    EXPECT_EQ(readFile(dir / "store" / "B.CAB"), "b");
    EXPECT_EQ(readFile(dir / "store" / "given.cab"), "given");
    EXPECT_EQ(readFile(dir / "notes.txt"), "notes");
    // One of the two a.cab moved, the other stayed where it was.
    const bool topMoved = !fs::exists(dir / "src" / "a.cab");
    EXPECT_EQ(readFile(dir / "store" / "a.cab"), topMoved ? "a" : "deep a");
    EXPECT_EQ(readFile(topMoved ? dir / "src" / "deep" / "a.cab" : dir / "src" / "a.cab"), topMoved ? "deep a" : "a");

    writeFile(dir / "c.cab", "c");
    EXPECT_EQ(cli("organise --to " + shellQuote(store) + " " + shellQuote((dir / "c.cab").string())).status, 0);
    EXPECT_EQ(cli("organise --to " + shellQuote((dir / "nowhere").string()) + " " + shellQuote(store)).status, 1);
    EXPECT_EQ(cli("organise " + shellQuote(store)).status, 2);
}

// A folder nobody may read, searched by nobody: named, the rest still found,
// exit status 1 at the end, as find does.
TEST(UtilitiesCli, AFolderThatCannotBeSearchedIsNamedAndFailsTheRun)
{
    ScratchDir dir("cli-unreadable");
    fs::create_directories(dir / "tree" / "open");
    fs::create_directories(dir / "tree" / "closed");
    fs::create_directories(dir / "store");
    writeFile(dir / "tree" / "open" / "a.cab", "a");
    writeFile(dir / "tree" / "closed" / "b.cab", "b");
    sarnith::test::openWayTo(dir / "tree" / "open");
    fs::permissions(dir / "tree" / "open", fs::perms::all);
    fs::permissions(dir / "store", fs::perms::all);
    fs::permissions(dir / "tree" / "closed", fs::perms::owner_all);
    const std::string tree = (dir / "tree").string(), closed = (dir / "tree" / "closed").string();

    const auto find = sarnith::test::runAsNobody({"find", tree});
    ASSERT_EQ(find.status, 1) << "nobody can read the folder here: " << find.output();
    const auto search = sarnith::test::runAsNobody({kCli, "search", tree});
    EXPECT_EQ(search.status, 1);
    EXPECT_EQ(search.out, tree + "/open/a.cab\n");
    EXPECT_EQ(search.err, "sarnith-cli search: " + closed + ": Permission denied\n");

    const auto organise = sarnith::test::runAsNobody({kCli, "organise", "--to", (dir / "store").string(), tree});
    EXPECT_EQ(organise.status, 1);
    EXPECT_EQ(organise.out, "moved " + tree + "/open/a.cab -> " + (dir / "store").string() + "/a.cab\n");
    EXPECT_EQ(organise.err, "sarnith-cli organise: " + closed + ": Permission denied\n");
    EXPECT_EQ(readFile(dir / "tree" / "closed" / "b.cab"), "b");
}
