#include "support/Attacks.h"
#include "support/TestSupport.h"
#include "utilities/Organiser.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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

// An interrupt ends organise's search at once, before anything moved. The
// search is held in place: as a user who cannot read the folders below the
// root it names each on standard error, into a pipe that is not read, until
// the pipe is full and the write waits.
TEST(UtilitiesCli, AnInterruptEndsTheSearch)
{
    ScratchDir dir("cli-organise-interrupt");
    fs::create_directories(dir / "tree");
    fs::create_directories(dir / "store");
    writeFile(dir / "tree" / "a.cab", "a cabinet that must not move");
    for (int i = 0; i < 3000; ++i)
        fs::create_directory(dir / "tree" / ("unreadable-folder-" + std::to_string(i)));
    for (const auto &entry : fs::directory_iterator(dir / "tree"))
        if (entry.is_directory())
            fs::permissions(entry.path(), fs::perms::none);
    sarnith::test::openWayTo(dir / "tree");
    fs::permissions(dir / "tree", fs::perms::all);
    fs::permissions(dir / "store", fs::perms::all);

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        int errors[2];
        ASSERT_EQ(::pipe(errors), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(errors[1], 2);
            ::close(errors[0]);
            ::close(errors[1]);
            // A signal the parent ignores would stay ignored.
            std::signal(SIGINT, SIG_DFL);
            ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", kCli.c_str(),
                     "organise", "--to", (dir / "store").c_str(), (dir / "tree").c_str(), nullptr);
            ::_exit(127);
        }
        ::close(errors[1]);
        // The search has begun once it names a folder; then nobody reads.
        char first = 0;
        ASSERT_EQ(::read(errors[0], &first, 1), 1);
        ::kill(child, signal);
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 3000 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
            ::usleep(10000);
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the search went on after the interrupt";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        }
        ::close(errors[0]);
        EXPECT_TRUE(fs::is_empty(dir / "store"));
        EXPECT_EQ(readFile(dir / "tree" / "a.cab"), "a cabinet that must not move");
    }
    for (const auto &entry : fs::directory_iterator(dir / "tree"))
        if (entry.is_directory())
            fs::permissions(entry.path(), fs::perms::owner_all);
}
