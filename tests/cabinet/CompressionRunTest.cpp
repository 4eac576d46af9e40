#include "support/CabinetTestSupport.h"
#include "support/FailingWrites.h"

#include "cabinet/CompressionRun.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace sarnith::cabinet;
using namespace sarnith::test;

namespace {

// Every run gets its own temporary directory, which must be empty afterwards:
// the writer removes its temporary files whatever happens.
class CompressionRunTest : public ::testing::Test {
public:
    void SetUp() override
    {
        fs::create_directory(tmp);
        fs::create_directory(out);
        fs::create_directory(src);
        const char *old = std::getenv("TMPDIR");
        oldTmp = old ? old : "";
        ::setenv("TMPDIR", tmp.c_str(), 1);
        settings.packageName = "pkg";
        settings.outputDirectory = out;
    }
    void TearDown() override
    {
        EXPECT_TRUE(fs::is_empty(tmp)) << "temporary files left behind";
        if (oldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
    }

    std::string source(const std::string &name, const std::string &bytes)
    {
        std::string path = src + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, bytes);
        setLocalTime(path, 2021, 3, 4, 5, 6, 8);
        return path;
    }

    // Rows for paths given in the list's ascending order; the expected cabinet
    // holds them from the last to the first.
    static std::vector<FileRow> rowsFor(const std::vector<std::string> &paths)
    {
        std::vector<FileRow> rows;
        for (const auto &path : paths)
            rows.push_back(rowFor(path));
        return rows;
    }
    static std::vector<ExpectedFile> descending(const std::vector<std::string> &paths)
    {
        std::vector<ExpectedFile> expected;
        for (auto it = paths.rbegin(); it != paths.rend(); ++it)
            expected.push_back({sarnith::platform::fileNamePart(*it), *it});
        return expected;
    }

    ScratchDir dir;
    std::string tmp = dir / "tmp", out = dir / "out", src = dir / "src";
    std::string oldTmp;
    CabinetSettings settings;
    RecordingReporter reporter;
    std::string cabinet() const { return out + "/pkg.cab"; }
};

struct FormatCase {
    const char *name;
    std::function<std::vector<std::string>(CompressionRunTest &,
                                           std::function<std::string(const std::string &, const std::string &)>)>
        make;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class CabinetFormatTest : public CompressionRunTest, public ::testing::WithParamInterface<FormatCase> {};

using Source = std::function<std::string(const std::string &, const std::string &)>;

const FormatCase kFormatCases[] = {
    {"OneEmptyFile", [](CompressionRunTest &, Source add) { return std::vector{add("empty", "")}; }},
    {"DuplicateNamesFromTwoDirectories",
     [](CompressionRunTest &, Source add) {
         return std::vector{add("one/same.txt", textBytes(5000, 1)), add("two/same.txt", textBytes(7000, 2))};
     }},
    {"ManySmallFiles",
     [](CompressionRunTest &, Source add) {
         std::vector<std::string> paths;
         for (int i = 0; i < 150; ++i) {
             char name[16];
             std::snprintf(name, sizeof name, "f%03d.dat", i);
             paths.push_back(add(name, i % 3 ? textBytes(i * 37 % 3001, i) : noiseBytes(i * 53 % 2000, i)));
         }
         return paths;
     }},
    {"BlockAndFolderBoundaries",
     [](CompressionRunTest &, Source add) {
         return std::vector{add("a32767", textBytes(32767, 1)),     add("b32768", noiseBytes(32768, 2)),
                            add("c32769", textBytes(32769, 3)),     add("d65537", textBytes(65537, 4)),
                            add("e899999", textBytes(899999, 5)),   add("f900001", noiseBytes(900001, 6)),
                            add("g1800000", textBytes(1800000, 7)), add("h1", "x")};
     }},
    {"BlockWithoutMatches",
     [](CompressionRunTest &, Source add) { return std::vector{add("literals.txt", withoutMatches())}; }},
    {"IncompressibleData",
     [](CompressionRunTest &, Source add) {
         return std::vector{add("noise.bin", noiseBytes(1500000, 9)), add("small.txt", textBytes(100, 9))};
     }},
    {"NamesAttributesAndTimes",
     [](CompressionRunTest &, Source add) {
         std::string readOnly = add("read-only.txt", textBytes(3000, 4));
         ::chmod(readOnly.c_str(), 0444);
         std::string odd = add("odd-second.txt", "seconds");
         setLocalTime(odd, 1999, 12, 31, 23, 59, 59);
         return std::vector{add(".hidden", "secret"), odd, readOnly, add("with space.txt", "spaced"),
                            add("\xc3\xbcn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9.txt", "utf-8 name")};
     }},
};

TEST_P(CabinetFormatTest, IsReadBackByEveryReader)
{
    std::vector<std::string> paths = GetParam().make(
        *this, [this](const std::string &name, const std::string &bytes) { return source(name, bytes); });
    CompressionRun run(reporter, dir / "extract.exe");
    EXPECT_TRUE(run.run(settings, rowsFor(paths)));
    EXPECT_TRUE(reporter.boxes().empty());
    EXPECT_EQ(readBackByAll(cabinet(), descending(paths)), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CabinetFormatTest, ::testing::ValuesIn(kFormatCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CompressionRunTest, EmptyListStillWritesACabinet)
{
    CompressionRun run(reporter, dir / "extract.exe");
    EXPECT_TRUE(run.run(settings, {}));
    std::string bytes = readFile(cabinet());
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(bytes.substr(0, 4), "MSCF");
    // cabextract refuses any cabinet without files; the other two read it.
    auto gcab = runCommand("gcab -t " + shellQuote(cabinet()));
    EXPECT_EQ(gcab.status, 0) << gcab.output();
    EXPECT_EQ(gcab.output(), "");
    auto sevenZip = runCommand("7zz l " + shellQuote(cabinet()));
    EXPECT_EQ(sevenZip.status, 0) << sevenZip.output();
    EXPECT_NE(sevenZip.output().find("0 files"), std::string::npos) << sevenZip.output();
}

TEST_F(CompressionRunTest, ReportsEachStepInOrderAndSkipsAVanishedFileSilently)
{
    std::string a = source("a.txt", "first"), c = source("c.txt", "third");
    std::string gone = src + "/b.txt";
    CompressionRun run(reporter, dir / "extract.exe");
    std::string openDuringRun;
    reporter.onStep = [&] { openDuringRun = run.openCabinetName(); };

    EXPECT_FALSE(run.run(settings, rowsFor({a, gone, c})));
    EXPECT_EQ(reporter.calls, (std::vector<std::string>{"busy", "learn:off", "status: Compressing Files...", "events",
                                                        "begin:3", "step", "step", "not stored:" + gone + ":1", "step",
                                                        "end", "events", "normal cursor", "status: Failed"}));
    EXPECT_EQ(openDuringRun, cabinet());
    EXPECT_EQ(run.openCabinetName(), "");
    EXPECT_EQ(readBackByAll(cabinet(), descending({a, c})), "");

    // The progress starts from zero again on the next run.
    reporter.calls.clear();
    settings.selfExtracting = false;
    EXPECT_TRUE(run.run(settings, rowsFor({a})));
    EXPECT_EQ(reporter.calls[4], "begin:1");
    EXPECT_EQ(reporter.calls.back(), "status: Done");
}

TEST_F(CompressionRunTest, ReplacesAnExistingCabinet)
{
    writeFile(cabinet(), noiseBytes(2000000, 3));
    std::string file = source("new.txt", textBytes(10000));
    CompressionRun run(reporter, dir / "extract.exe");
    EXPECT_TRUE(run.run(settings, rowsFor({file})));
    EXPECT_EQ(readBackByAll(cabinet(), descending({file})), "");
}

TEST_F(CompressionRunTest, CabinetThatCannotBeCreatedEndsTheRun)
{
    struct Case {
        const char *what;
        std::function<void(CompressionRunTest &)> prepare;
    };
    const Case cases[] = {
        {"a directory where the cabinet goes", [](CompressionRunTest &t) { fs::create_directory(t.cabinet()); }},
        {"a missing output directory", [](CompressionRunTest &t) { t.settings.outputDirectory = t.dir / "nowhere"; }},
    };
    std::string file = source("a.txt", "data");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reporter.calls.clear();
        settings.outputDirectory = out;
        fs::remove_all(cabinet());
        c.prepare(*this);
        CompressionRun run(reporter, dir / "extract.exe");
        EXPECT_FALSE(run.run(settings, rowsFor({file})));
        EXPECT_EQ(reporter.calls,
                  (std::vector<std::string>{"busy", "learn:off", "status: Compressing Files...", "events",
                                            "error:Could not create the file specified. Aborting...", "events",
                                            "normal cursor", "status: Failed"}));
        EXPECT_EQ(run.openCabinetName(), "");
    }
}

TEST_F(CompressionRunTest, CabinetOnAReadOnlyMountIsNotCreated)
{
    std::string mountPoint = dir / "readonly";
    const sarnith::test::ReadOnlyMount mount(mountPoint);
    if (!mount.ok())
        GTEST_SKIP() << "cannot mount here";
    std::string file = source("a.txt", "data");
    settings.outputDirectory = mountPoint;
    CompressionRun run(reporter, dir / "extract.exe");
    EXPECT_FALSE(run.run(settings, rowsFor({file})));
    EXPECT_EQ(reporter.boxes(), std::vector<std::string>{"error:Could not create the file specified. Aborting..."});
}

TEST_F(CompressionRunTest, RefusesNamesTooLongForTheCabinetRecord)
{
    std::string file = source("a.txt", "data");
    // 251 characters and ".cab" make the longest name that fits.
    settings.packageName = std::string(251, 'n');
    CompressionRun fits(reporter, dir / "extract.exe");
    EXPECT_TRUE(fits.run(settings, rowsFor({file})));
    EXPECT_EQ(readBackByAll(out + "/" + settings.packageName + ".cab", descending({file})), "");

    struct Case {
        const char *what;
        std::string directory, name;
    };
    // The directory exists, so only its length can stop the run.
    std::string longDirectory = out + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    fs::create_directories(longDirectory);
    ASSERT_GT(longDirectory.size() + 1, 255u);
    const Case cases[] = {{"name", out, std::string(252, 'n')}, {"directory", longDirectory, "pkg"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reporter.calls.clear();
        settings.outputDirectory = c.directory;
        settings.packageName = c.name;
        CompressionRun run(reporter, dir / "extract.exe");
        EXPECT_FALSE(run.run(settings, rowsFor({file})));
        EXPECT_EQ(reporter.boxes(), std::vector<std::string>{"error:Could not create the file specified. Aborting..."});
        std::error_code error;
        EXPECT_FALSE(fs::exists(c.directory + "/" + c.name + ".cab", error));
    }
}

// A run that could not make its cabinet writes nothing: no empty cabinet
// appears, and an existing one stays as it was.
TEST_F(CompressionRunTest, CreateFailureReplacesNothing)
{
    std::string file = source("a.txt", "data");
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an existing cabinet" : "no cabinet before");
        if (existing)
            writeFile(cabinet(), "an older cabinet");
        reporter.calls.clear();
        ::setenv("TMPDIR", (dir / "no-such-directory").c_str(), 1);
        CompressionRun run(reporter, dir / "extract.exe");
        EXPECT_FALSE(run.run(settings, rowsFor({file})));
        ::setenv("TMPDIR", tmp.c_str(), 1);
        EXPECT_EQ(reporter.calls,
                  (std::vector<std::string>{"busy", "learn:off", "status: Compressing Files...", "events",
                                            "error:FCICreateFailed", "events", "normal cursor", "status: Failed"}));
        if (existing) {
            EXPECT_EQ(readFile(cabinet()), "an older cabinet");
        } else {
            EXPECT_FALSE(fs::exists(cabinet()));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), existing ? 1 : 0);
        EXPECT_EQ(run.openCabinetName(), "");
    }
}

TEST_F(CompressionRunTest, FlushFailureShowsCodeAndText)
{
    std::string file = source("a.txt", textBytes(100000));
    // The cabinet being written turns into a directory while the files are added.
    reporter.onStep = [this] {
        for (const auto &entry : fs::directory_iterator(out)) {
            fs::remove(entry.path());
            fs::create_directory(entry.path());
        }
    };
    CompressionRun run(reporter, dir / "extract.exe");
    EXPECT_FALSE(run.run(settings, rowsFor({file})));
    EXPECT_EQ(reporter.calls,
              (std::vector<std::string>{"busy", "learn:off", "status: Compressing Files...", "events", "begin:1",
                                        "step", "end",
                                        "error:The flush of the cabinet failed. Code:6 Desc:Could not create "
                                        "cabinet file",
                                        "events", "normal cursor", "status: Failed"}));
}

TEST_F(CompressionRunTest, DestroyFailureIsShownAndTheRunGoesOn)
{
    std::string file = source("a.txt", textBytes(100000));
    // The temporary files vanish under the interface: at the end it cannot remove them.
    reporter.onStep = [this] {
        for (const auto &entry : fs::directory_iterator(tmp))
            fs::remove(entry.path());
    };
    CompressionRun run(reporter, dir / "extract.exe");
    EXPECT_FALSE(run.run(settings, rowsFor({file})));
    EXPECT_EQ(reporter.calls,
              (std::vector<std::string>{"busy", "learn:off", "status: Compressing Files...", "events", "begin:1",
                                        "step", "end", "error:The closing of the cabinet failed.", "events",
                                        "normal cursor", "status: Failed"}));
    EXPECT_EQ(run.openCabinetName(), "");
    EXPECT_EQ(readBackByAll(cabinet(), descending({file})), "");
}

TEST_F(CompressionRunTest, RefusesAFileTooLargeForTheFormat)
{
    std::string big = src + "/big.bin";
    writeFile(big, "");
    std::error_code error;
    fs::resize_file(big, (std::uintmax_t(1) << 32) + 10, error); // sparse: nothing is read
    if (error)
        GTEST_SKIP() << "no sparse files here: " << error.message();
    std::string small = source("small.txt", textBytes(1000));
    CompressionRun run(reporter, dir / "extract.exe");
    EXPECT_FALSE(run.run(settings, rowsFor({big, small})));
    EXPECT_NE(std::find(reporter.calls.begin(), reporter.calls.end(), "not stored:" + big + ":6"),
              reporter.calls.end());
    EXPECT_TRUE(reporter.boxes().empty());
    EXPECT_EQ(readBackByAll(cabinet(), descending({small})), "");
}

TEST_F(CompressionRunTest, CabinetBytesDoNotDependOnTheThreadCount)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i)
        paths.push_back(source("part" + std::to_string(i),
                               i % 4 == 3 ? noiseBytes(150000 + i * 1000, i) : textBytes(300000 + i * 7919, i)));
    for (const char *method : {"libdeflate", "zlib"}) {
        ::setenv("SARNITH_MSZIP", method, 1);
        std::string first;
        for (unsigned threads : {1u, 2u, 4u}) {
            SCOPED_TRACE(std::string(method) + " on " + std::to_string(threads) + " threads");
            CompressionRun run(reporter, dir / "extract.exe");
            run.setThreadCount(threads);
            ASSERT_TRUE(run.run(settings, rowsFor(paths)));
            std::string bytes = readFile(cabinet());
            if (first.empty()) {
                first = bytes;
                EXPECT_EQ(readBackByAll(cabinet(), descending(paths)), "");
            } else {
                EXPECT_TRUE(bytes == first);
            }
        }
    }
    ::unsetenv("SARNITH_MSZIP");
}

} // namespace
