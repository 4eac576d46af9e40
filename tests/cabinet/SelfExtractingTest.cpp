#include "support/CabinetTestSupport.h"
#include "support/FailingWrites.h"

#include "cabinet/CompressionRun.h"
#include "cabinet/SelfExtracting.h"
#include "platform/IoError.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace sarnith::cabinet;
using namespace sarnith::test;

namespace {

class SelfExtractingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(out);
        writeFile(stub, noiseBytes(3000, 7));
        writeFile(file, textBytes(50000));
        settings.packageName = "pkg";
        settings.outputDirectory = out;
        settings.selfExtracting = true;
    }

    ScratchDir dir;
    std::string out = dir / "out", stub = dir / "extract.exe", file = dir / "data.txt";
    std::string cabinet = out + "/pkg.cab", program = out + "/pkg.exe";
    CabinetSettings settings;
    RecordingReporter reporter;
};

TEST_F(SelfExtractingTest, ProgramIsTheStubFollowedByTheCabinet)
{
    // The plain cabinet of the same files, for comparison.
    settings.selfExtracting = false;
    CompressionRun(reporter, stub).run(settings, {rowFor(file)});
    const std::string cabinetBytes = readFile(cabinet);
    fs::remove(cabinet);

    writeFile(program, noiseBytes(100000, 1)); // replaced
    ::chmod(stub.c_str(), 0444);               // a read-only stub is still copied
    settings.selfExtracting = true;
    reporter.calls.clear();
    EXPECT_TRUE(CompressionRun(reporter, stub).run(settings, {rowFor(file)}));
    EXPECT_TRUE(reporter.boxes().empty());
    EXPECT_EQ(reporter.calls[1], "learn:on");
    EXPECT_EQ(readFile(program), readFile(stub) + cabinetBytes);
    EXPECT_FALSE(fs::exists(cabinet));
    EXPECT_EQ(readFile(stub).size(), 3000u);
    struct stat st;
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST_F(SelfExtractingTest, MissingStubIsThrownAfterTheRunEndsAndKeepsTheCabinet)
{
    fs::remove(stub);
    CompressionRun run(reporter, stub);
    try {
        run.run(settings, {rowFor(file)});
        FAIL() << "no error";
    } catch (const sarnith::platform::IoError &e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
    ASSERT_GE(reporter.calls.size(), 2u);
    EXPECT_EQ(reporter.calls[reporter.calls.size() - 2], "normal cursor");
    // The cabinet is made, but the run did not give what was asked for.
    EXPECT_EQ(reporter.calls.back(), "status: Failed");
    EXPECT_TRUE(reporter.boxes().empty());
    EXPECT_TRUE(fs::exists(cabinet));
    EXPECT_FALSE(fs::exists(program));
}

TEST_F(SelfExtractingTest, FilesThatCannotBeOpenedStopBeforeCopying)
{
    struct Case {
        const char *what;
        std::string stubPath, cabinetPath;
        std::function<void()> prepare;
        const char *text;
    };
    writeFile(cabinet, "MSCF...");
    const Case cases[] = {
        {"missing stub", dir / "none.exe", cabinet, [] {}, "File not found"},
        {"missing cabinet", stub, out + "/none.cab", [] {}, "File not found"},
        {"stub in a missing directory", dir / "missing/extract.exe", cabinet, [] {}, "Invalid filename"},
        {"target is a directory", stub, cabinet, [this] { fs::create_directory(program); }, "Invalid filename"},
        {"target in a missing directory", stub, cabinet, [] {}, "Invalid filename"},
        {"target is the stub", stub, cabinet, [] {}, "File access denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        std::string target = program;
        if (std::string(c.what) == "target in a missing directory")
            target = dir / "missing/pkg.exe";
        if (std::string(c.what) == "target is the stub")
            target = stub;
        try {
            assembleSelfExtracting(c.stubPath, c.cabinetPath, target, reporter);
            ADD_FAILURE() << "no error";
        } catch (const sarnith::platform::IoError &e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        EXPECT_EQ(readFile(cabinet), "MSCF...");
        EXPECT_EQ(readFile(stub).size(), 3000u);
        EXPECT_TRUE(reporter.boxes().empty());
    }
}

// A write that fails (a full disk, a size limit) is the program's: the
// message names it, not the stub or cabinet being read, which are there.
TEST_F(SelfExtractingTest, ShortWriteStopsAndKeepsTheCabinet)
{
    writeFile(cabinet, noiseBytes(20000, 3));
    // The limit lets the stub through and stops the cabinet half way.
    const int code = sarnith::test::underFileSizeLimit(10000, [&] {
        RecordingReporter childReporter;
        bool ok = assembleSelfExtracting(stub, cabinet, program, childReporter);
        bool expected =
            !ok && childReporter.calls == std::vector<std::string>{"message:Sarnith cannot write file " + program};
        return expected ? 0 : 1;
    });
    ASSERT_NE(code, -1);
    EXPECT_EQ(code, 0) << "wrong result or messages";
    EXPECT_FALSE(fs::exists(program));
    EXPECT_EQ(fs::file_size(cabinet), 20000u);
}

} // namespace
