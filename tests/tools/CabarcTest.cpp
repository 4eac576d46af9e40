#include "support/HandCabinets.h"

#include <gtest/gtest.h>

using namespace sarnith::test;

namespace {

const std::string kCabarc = shellQuote((fs::path(SARNITH_BIN_DIR) / "cabarc").string());

} // namespace

TEST(Cabarc, ListsAHandWrittenCabinetInColumns)
{
    ScratchDir dir("cabarc");
    const std::string cab = handCabinet(
        {
            {"readme.txt", "0123456789", 2024, 1, 2, 3, 4, 6, 0x20},
            {"caf\xe9 \x01.txt", std::string(123456, 'x'), 1999, 12, 31, 23, 59, 58, 0x01 | 0x02 | 0x04 | 0x20 | 0x40},
            {"empty", "", 1980, 1, 1, 0, 0, 0, 0},
        },
        42);
    writeFile(dir / "demo.cab", cab);
    CommandResult r = runCommand(kCabarc + " l demo.cab", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Listing of cabinet file 'demo.cab' (size " + std::to_string(cab.size())
                         + "):\n"
                           "   3 file(s), 1 folder(s) (None), set ID 42, cabinet #0\n"
                           "\n"
                           "   File name         Size  Date        Time      Attrs\n"
                           "   ----------  ----------  ----------  --------  -----\n"
                           "   readme.txt          10  2024-01-02  03:04:06  ---a-\n"
                           "   café ?.txt      123456  1999-12-31  23:59:58  rhsax\n"
                           "   empty                0  1980-01-01  00:00:00  -----\n"
                           "   ----------  ----------  ----------  --------  -----\n"
                           "   Total           123466  bytes in 3 file(s)\n");

    // A name in double quotes, as a file dialog gives it, is the same cabinet.
    const std::string cabarc = (fs::path(SARNITH_BIN_DIR) / "cabarc").string();
    CommandResult quoted = runProgram({cabarc, "l", "\"" + (dir / "demo.cab").string() + "\""}, dir.path());
    EXPECT_EQ(quoted.status, 0) << quoted.err;
    EXPECT_EQ(quoted.out.substr(quoted.out.find('\n')), r.out.substr(r.out.find('\n')));

    // The cabinet of a self-extracting program is listed too.
    writeFile(dir / "demo.exe", readFile(fs::path(SARNITH_BIN_DIR) / "extract.exe") + cab);
    r = runCommand(kCabarc + " l demo.exe", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the cabinet begins at byte "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   readme.txt          10  2024-01-02  03:04:06  ---a-\n"), std::string::npos) << r.out;
}

TEST(Cabarc, ListsWhatGcabStored)
{
    ScratchDir dir("cabarc-gcab");
    writeFile(dir / "one.txt", "first file\n");
    writeFile(dir / "second file.dat", sampleBytes(70000, 6));
    runCommand("touch -d '2015-06-07 08:09:10' one.txt 'second file.dat'", dir.path());
    ASSERT_EQ(runCommand("gcab -c -z g.cab one.txt 'second file.dat'", dir.path()).status, 0);
    CommandResult r = runCommand(kCabarc + " l g.cab", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 file(s), 1 folder(s) (MSZIP)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   one.txt                  11  2015-06-07  08:09:10  ---a-\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   second file.dat       70000  2015-06-07  08:09:10  ---a-\n"), std::string::npos) << r.out;
}

TEST(Cabarc, UnreadableFilesAndBadArgumentsGiveExitCodesAndMessages)
{
    ScratchDir dir("cabarc-bad");
    const std::string cab = handCabinet({{"a.txt", sampleBytes(5000, 7)}});
    writeFile(dir / "text.txt", "plain text\n");
    writeFile(dir / "truncated.cab", cab.substr(0, cab.size() - 100));
    writeFile(dir / "broken.cab", cab.substr(0, 20));
    fs::create_directories(dir / "folder.cab");
    struct Case {
        const char *args;
        int status;
        const char *message; // on stderr
        bool listing;        // something on stdout
    } cases[] = {
        {"l missing.cab", 1, "missing.cab: No such file or directory", false},
        {"l text.txt", 1, "text.txt: not a cabinet", false},
        {"l folder.cab", 1, "folder.cab: Is a directory", false},
        {"l broken.cab", 1, "broken.cab: ", false},
        {"l truncated.cab", 1, "truncated.cab: the cabinet is truncated", true},
        {"", 2, "Usage: cabarc l CABINET", false},
        {"x text.txt", 2, "Usage: cabarc l CABINET", false},
        {"l a.cab b.cab", 2, "Usage: cabarc l CABINET", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        CommandResult r = runCommand(kCabarc + " " + c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(!r.out.empty(), c.listing) << r.out;
        if (c.listing) {
            EXPECT_NE(r.out.find("Warning: the cabinet is truncated"), std::string::npos) << r.out;
        }
    }
    CommandResult help = runCommand(kCabarc + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: cabarc l CABINET"), std::string::npos);
}
