#include "support/CabinetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using namespace sarnith::cabinet::test;

namespace {

const std::string kCli = std::string(SARNITH_BIN_DIR) + "/sarnith-cli";

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(out);
        for (const char *name : {"c.txt", "a.txt", "B.txt"}) {
            writeFile(dir / name, textBytes(20000, name[0]));
        }
        writeFile(stub, "#!/bin/sh\nexit 0\n");
    }
    CommandResult compress(const std::string &arguments)
    {
        return runCommand(shellQuote(kCli) + " compress " + arguments, dir.path());
    }

    ScratchDir dir;
    std::string out = dir / "out", stub = dir / "stub.exe";
};

TEST_F(CliTest, StoresRelativeFilesInDescendingNameOrder)
{
    auto result = compress("--name pkg --dir out --threads 2 c.txt a.txt B.txt");
    EXPECT_EQ(result.status, 0) << result.output();
    EXPECT_EQ(result.output(), "");
    EXPECT_EQ(readBackByAll(out + "/pkg.cab",
                            {{"c.txt", dir / "c.txt"}, {"B.txt", dir / "B.txt"}, {"a.txt", dir / "a.txt"}}),
              "");
}

TEST_F(CliTest, WritesASelfExtractingProgram)
{
    auto result = compress("--name pkg --dir out --self-extracting --stub stub.exe a.txt");
    EXPECT_EQ(result.status, 0) << result.output();
    EXPECT_FALSE(fs::exists(out + "/pkg.cab"));
    EXPECT_EQ(readFile(out + "/pkg.exe").substr(0, 17), readFile(stub));
}

TEST_F(CliTest, SelfExtractingProgramWithOurStubUnpacksItself)
{
    ASSERT_EQ(compress("--name pkg --dir out c.txt a.txt B.txt").status, 0);
    const std::string cabinet = readFile(out + "/pkg.cab");

    // The default stub is the extract.exe built next to sarnith-cli.
    auto result = compress("--name pkg --dir out --self-extracting c.txt a.txt B.txt");
    ASSERT_EQ(result.status, 0) << result.output();
    const std::string program = readFile(out + "/pkg.exe");
    EXPECT_EQ(program, readFile(std::string(SARNITH_BIN_DIR) + "/extract.exe") + cabinet);

    const std::string target = dir / "unpacked";
    fs::create_directory(target);
    auto run = runCommand(shellQuote(out + "/pkg.exe"), target);
    ASSERT_EQ(run.status, 0) << run.output();
    for (const char *name : {"c.txt", "a.txt", "B.txt"}) {
        EXPECT_EQ(readFile(target + "/" + name), readFile(dir / name)) << name;
        auto mtime = [](const std::string &p) { return fs::last_write_time(p).time_since_epoch(); };
        EXPECT_LE(std::chrono::abs(mtime(target + "/" + name) - mtime(dir / name)), std::chrono::seconds(2)) << name;
    }
}

TEST_F(CliTest, FailuresGoToStandardErrorWithAnExitStatus)
{
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"--name pkg --dir out a.txt missing.txt", 1, "Cannot open file " + (dir / "missing.txt").string()},
        {"--name pkg --dir out --self-extracting --stub none.exe a.txt", 1, "File not found"},
        {"--name pkg --dir nowhere a.txt", 1, "Could not create the file specified. Aborting..."},
        {"--name '' --dir out a.txt", 1, "You must select File | New"},
        {"--dir out a.txt", 2, "--name and --dir are required"},
        {"--name pkg --dir out --threads 0 a.txt", 2, "--threads"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        auto result = compress(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.output().find(c.message), std::string::npos) << result.output();
    }
}

TEST_F(CliTest, FileSizeLimitFailsTheRunWithoutLeavingTemporaryFiles)
{
    const std::string tmp = dir / "tmp";
    fs::create_directory(tmp);
    writeFile(dir / "noise.bin", noiseBytes(200000));
    // 100 blocks of 512 bytes: the compressed data no longer fits its temporary file.
    auto result = runCommand("ulimit -f 100 && TMPDIR=" + shellQuote(tmp) + " " + shellQuote(kCli)
                                 + " compress --name pkg --dir out noise.bin",
                             dir.path());
    EXPECT_EQ(result.status, 1) << result.output();
    EXPECT_NE(result.err.find("The flush of the cabinet failed. Code:4 Desc:Could not create a temporary file"),
              std::string::npos)
        << result.output();
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(CliTest, HelpDescribesTheCommand)
{
    auto result = compress("--help");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output().find("Usage: sarnith-cli compress --name NAME --dir DIR"), std::string::npos);
}

} // namespace
