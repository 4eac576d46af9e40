#include "support/HandCabinets.h"

#include "cabinet/Extraction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <map>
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

namespace {

// Every report with its reason, to compare the writers' outcome with the
// calling thread's own, word for word.
struct FullRecorder : Recorder {
    void refused(const std::string &stored, const std::string &reason) override
    {
        events.push_back("refused " + stored + ": " + reason);
    }
    void failed(const std::string &stored, const CabinetError &e) override
    {
        events.push_back("failed " + stored + ": " + e.what());
    }
};

// The ways extractInto may share the writing out: none (the calling thread
// writes every file), the default, and bounds so tight that the reader waits
// for the writers at almost every file.
struct Sharing {
    const char *label;
    ExtractionOptions options;
};
const Sharing kSharings[] = {
    {"calling thread only", {0, std::size_t{4} << 20, std::size_t{64} << 10}},
    {"default", {}},
    {"two writers, 8 KiB held", {2, 8192, 4096}},
    {"three writers, one file held", {3, 1, 4096}},
};

std::string fileName(std::size_t i)
{
    char name[16];
    std::snprintf(name, sizeof name, "f%05zu.bin", i);
    return name;
}

std::vector<std::string> extractWith(const fs::path &cabinet, const fs::path &out, const ExtractionOptions &options,
                                     std::size_t *failures = nullptr)
{
    fs::remove_all(out);
    fs::create_directories(out);
    CabinetReader reader = CabinetReader::open(cabinet.string());
    FullRecorder recorder;
    const std::size_t failed = extractInto(reader, out.string(), recorder, options);
    if (failures)
        *failures = failed;
    return recorder.events;
}

} // namespace

TEST(Extraction, ReportsInEntryOrderWhicheverThreadWritesTheFiles)
{
    ScratchDir dir("extraction-order");
    // Small files among large ones (written by the calling thread), empty
    // ones, names skipped and flattened, and one name again and again: the
    // last of those is the file left.
    std::vector<HandFile> files;
    std::vector<std::string> expected;
    std::map<std::string, std::string> contents;
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < 1500; ++i) {
        std::string name = fileName(i), stored = name, data = sampleBytes(200 + (i * 37) % 1700, unsigned(i));
        if (i % 97 == 0)
            data = sampleBytes(70000 + i, unsigned(i));
        if (i % 61 == 0)
            data.clear();
        if (i % 200 == 5)
            name = stored = "again.txt", data = "round " + std::to_string(i);
        if (i % 50 == 7) {
            stored = "dir\\..";
            expected.push_back("skipped " + stored);
            ++skipped;
        } else {
            if (i % 31 == 3) {
                stored = "sub\\" + name;
                expected.push_back("flattened " + stored + " as " + name);
            }
            expected.push_back("extracted " + name);
            contents[name] = data;
        }
        files.push_back({stored, data});
    }
    files[1].data = "#!/bin/sh\nexit 0\n";
    contents[files[1].name] = files[1].data;
    files[2].attributes = 0x21;
    writeFile(dir / "many.cab", handCabinet(files));

    for (const Sharing &sharing : kSharings) {
        SCOPED_TRACE(sharing.label);
        std::size_t failures = 0;
        EXPECT_EQ(extractWith(dir / "many.cab", dir / "out", sharing.options, &failures), expected);
        EXPECT_EQ(failures, skipped);
        EXPECT_EQ(snapshot(dir / "out"), contents);
        struct stat st {};
        ASSERT_EQ(::stat((dir / "out" / files[1].name).c_str(), &st), 0);
        EXPECT_NE(st.st_mode & 0100, 0u) << "a script stays a program";
        ASSERT_EQ(::stat((dir / "out" / files[2].name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0222, 0u) << "a read-only entry";
        std::tm local{};
        local.tm_year = 101, local.tm_mon = 1, local.tm_mday = 3, local.tm_hour = 4, local.tm_min = 5, local.tm_sec = 6;
        local.tm_isdst = -1;
        for (std::size_t i : {4, 998}) {
            ASSERT_EQ(::stat((dir / "out" / fileName(i)).c_str(), &st), 0);
            EXPECT_EQ(st.st_mtime, std::mktime(&local)) << i;
        }
    }
}

TEST(Extraction, WritersFailAFileAsTheCallingThreadDoesAndGoOn)
{
    ScratchDir dir("extraction-faults");
    std::vector<HandFile> files;
    std::string folder;
    for (std::size_t i = 0; i < 800; ++i) {
        files.push_back({fileName(i), sampleBytes(300 + (i * 53) % 1500, unsigned(i))});
        folder += files.back().data;
    }
    writeFile(dir / "plain.cab", handCabinet(files));
    // The same files in MSZIP blocks, one block near the end damaged: the
    // files before it come out, the others fail with the damage named.
    std::vector<HandBlock> blocks = mszipBlocks(folder, false);
    ASSERT_GT(blocks.size(), 4u);
    blocks[blocks.size() - 2].bytes[10] ^= 0x55;
    writeFile(dir / "damaged.cab", handCabinet(files, 1, blocks));

    // Directories where some files go, among them the first and the last:
    // those cannot take the file's name.
    const std::vector<std::size_t> planted = {0, 1, 2, 250, 251, 399, 600, 799};
    const auto plant = [&](const fs::path &out) {
        for (std::size_t i : planted)
            fs::create_directories(out / files[i].name / "inside");
    };

    for (const char *cabinet : {"plain.cab", "damaged.cab"}) {
        SCOPED_TRACE(cabinet);
        std::vector<std::string> alone;
        for (const Sharing &sharing : kSharings) {
            SCOPED_TRACE(sharing.label);
            fs::remove_all(dir / "out");
            plant(dir / "out");
            CabinetReader reader = CabinetReader::open((dir / cabinet).string());
            FullRecorder recorder;
            const std::size_t failures = extractInto(reader, (dir / "out").string(), recorder, sharing.options);
            if (alone.empty()) {
                alone = recorder.events; // the calling thread's own, the first sharing
                for (std::size_t i : planted)
                    EXPECT_EQ(recorder.events[i].rfind("failed " + files[i].name + ": ", 0), 0u) << recorder.events[i];
            }
            EXPECT_EQ(recorder.events, alone);
            std::size_t written = 0;
            for (std::size_t i = 0; i < files.size(); ++i) {
                const bool ok = recorder.events[i] == "extracted " + files[i].name;
                written += ok;
                if (ok)
                    EXPECT_EQ(readFile(dir / "out" / files[i].name), files[i].data) << files[i].name;
                else
                    EXPECT_FALSE(fs::is_regular_file(dir / "out" / files[i].name)) << files[i].name;
            }
            EXPECT_EQ(failures, files.size() - written);
            if (std::string(cabinet) == "damaged.cab") {
                EXPECT_GT(failures, planted.size() + 10);
            }
            // Nothing left beside the files: no half-written file under another name.
            EXPECT_EQ(std::size_t(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator())),
                      written + planted.size());
        }
    }
}
