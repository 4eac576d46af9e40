#include "support/HandCabinets.h"

#include "cabinet/Extraction.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace sarnith::test;
using namespace sarnith::cabinet;

namespace {

struct Recorder : ExtractionReporter {
    std::vector<std::string> events;
    void skipped(const std::string &stored) override { events.push_back("skipped " + stored); }
    void flattened(const std::string &stored, const std::string &name) override
    {
        events.push_back("flattened " + stored + " as " + name);
    }
    void extracted(const std::string &name) override { events.push_back("extracted " + name); }
    void failed(const std::string &stored, const CabinetError &) override { events.push_back("failed " + stored); }
};

} // namespace

TEST(Extraction, StoredNamesBecomeFileNamesInTheDirectory)
{
    struct Case {
        const char *stored, *name;
        bool drops;
    };
    const Case cases[] = {
        {"a.txt", "a.txt", false},
        {"./a.txt", "a.txt", false},
        {".\\.\\a.txt", "a.txt", false},
        {"sub\\a.txt", "a.txt", true},
        {"../a.txt", "a.txt", true},
        {"/tmp/a.txt", "a.txt", true},
        {"\\a.txt", "a.txt", true},
        {"a/./b", "b", true},
        {"", "", false},
        {".", "", false},
        {"..", "", false},
        {"dir/", "", true},
        {"sub/..", "", true},
        {"..a", "..a", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(safeEntryName(c.stored), c.name) << c.stored;
        if (*c.name) {
            EXPECT_EQ(dropsDirectories(c.stored), c.drops) << c.stored;
        }
    }
}

TEST(Extraction, UnpacksIntoADirectoryReplacingLinksAndReportingEachEntry)
{
    ScratchDir dir("extraction");
    fs::create_directories(dir / "out");
    writeFile(dir / "victim", "keep");
    fs::create_symlink(dir / "victim", dir / "out" / "b.txt");
    writeFile(dir / "pkg.cab",
              handCabinet({{"a.txt", "alpha", 2010, 6, 7, 8, 9, 10, 0x21}, {"sub\\b.txt", "beta"}, {"..", "gamma"}}));
    CabinetReader reader = CabinetReader::open((dir / "pkg.cab").string());

    Recorder recorder;
    EXPECT_EQ(extractInto(reader, (dir / "out").string(), recorder), 1u);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"extracted a.txt", "flattened sub\\b.txt as b.txt",
                                                         "extracted b.txt", "skipped .."}));
    EXPECT_EQ(readFile(dir / "out" / "a.txt"), "alpha");
    EXPECT_FALSE(fs::is_symlink(dir / "out" / "b.txt"));
    EXPECT_EQ(readFile(dir / "out" / "b.txt"), "beta");
    EXPECT_EQ(readFile(dir / "victim"), "keep");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out" / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    std::tm local{};
    local.tm_year = 110, local.tm_mon = 5, local.tm_mday = 7, local.tm_hour = 8, local.tm_min = 9, local.tm_sec = 10;
    local.tm_isdst = -1;
    EXPECT_EQ(st.st_mtime, std::mktime(&local));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);
}

TEST(Extraction, OneNamedEntryToAChosenPath)
{
    ScratchDir dir("extraction");
    writeFile(dir / "pkg.cab", handCabinet({{"README.TXT", "upper"}, {"readme.txt", "lower"}, {"Data.bin", "data"}}));
    CabinetReader reader = CabinetReader::open((dir / "pkg.cab").string());

    // An exact name wins over one that differs in case; otherwise case does not matter.
    EXPECT_EQ(findEntry(reader, "readme.txt"), 1u);
    EXPECT_EQ(findEntry(reader, "data.BIN"), 2u);
    EXPECT_EQ(findEntry(reader, "data"), std::nullopt);

    fs::create_directories(dir / "dest");
    writeFile(dir / "dest" / "old.bin", "old");
    extractEntry(reader, "DATA.BIN", (dir / "dest" / "old.bin").string());
    EXPECT_EQ(readFile(dir / "dest" / "old.bin"), "data");
    try {
        extractEntry(reader, "missing.txt", (dir / "dest" / "missing.txt").string());
        FAIL() << "extracted an entry the cabinet does not hold";
    } catch (const CabinetError &e) {
        EXPECT_EQ(e.code(), CabinetFault::BadArgument);
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir / "dest" / "missing.txt"));
}
