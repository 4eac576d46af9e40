#include "support/CabinetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace sarnith::test;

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
        writeFile(dir / "back\\slash.txt", "a name no cabinet may hold");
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
    EXPECT_EQ(result.out, "out/pkg.cab\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(
        readBackByAll(out + "/pkg.cab", {{"c.txt", dir / "c.txt"}, {"B.txt", dir / "B.txt"}, {"a.txt", dir / "a.txt"}}),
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

TEST_F(CliTest, UsageErrorsPrintOneLineOfUsageAndThePointerToHelp)
{
    const char *const cases[] = {"--bogus a.txt",
                                 "--dir out a.txt",
                                 "--name pkg --dir out --stub stub.exe a.txt",
                                 "--name pkg --dir out --target windows a.txt",
                                 "--name pkg --dir out --self-extracting --target macos a.txt",
                                 "--name pkg --dir out --self-extracting --target Windows a.txt",
                                 "--name pkg --dir out --threads 0 a.txt",
                                 "--name pkg --dir out --self-extracting=1 a.txt",
                                 "--name pkg --dir out --compression lzx:22 a.txt",
                                 "--name pkg --dir out --compression lzx:14 a.txt",
                                 "--name pkg --dir out --compression=LZX a.txt",
                                 "--name pkg --dir out --compression lzx:2l a.txt",
                                 "--name pkg --dir out --compression zip a.txt",
                                 "--name pkg --dir"};
    for (const char *arguments : cases) {
        SCOPED_TRACE(arguments);
        auto result = compress(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        const auto usage = result.err.find("\nUsage: sarnith-cli compress --name NAME --dir DIR");
        ASSERT_NE(usage, std::string::npos) << result.err;
        EXPECT_EQ(result.err.substr(result.err.find('\n', usage + 1)),
                  "\nTry 'sarnith-cli compress --help' for more information.\n");
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3) << result.err;
    }
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(CliTest, TakesOptionsWithEqualsSignsAndIsQuietOnRequest)
{
    auto result = compress("--name=pkg --dir=out --threads=1 --quiet -- c.txt a.txt");
    EXPECT_EQ(result.status, 0) << result.output();
    EXPECT_EQ(result.output(), "");
    EXPECT_EQ(readBackByAll(out + "/pkg.cab", {{"c.txt", dir / "c.txt"}, {"a.txt", dir / "a.txt"}}), "");

    for (const std::string arguments : {"--version", "compress --version"}) {
        auto version = runCommand(shellQuote(kCli) + " " + arguments);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.rfind("sarnith-cli ", 0), 0u) << version.out;
    }
}

TEST_F(CliTest, InputsThatAreNotRegularFilesWriteNothing)
{
    writeFile(out + "/pkg.cab", "the old cabinet");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    struct Case {
        std::string file, reason;
    };
    const Case cases[] = {{dir / "fifo", "not a regular file"},
                          {"/dev/zero", "not a regular file"},
                          {dir / "folder", "Is a directory"},
                          {dir / "missing.txt", "No such file or directory"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Would block on the FIFO, or never end on /dev/zero, if it were read.
        auto result = compress("--name pkg --dir out a.txt " + shellQuote(c.file));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "sarnith-cli: Cannot open file " + c.file + "\nsarnith-cli: " + c.file + ": " + c.reason
                                  + "\nsarnith-cli: nothing was written\n");
        EXPECT_EQ(readFile(out + "/pkg.cab"), "the old cabinet");
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    }
}

TEST_F(CliTest, NamesInMessagesReachTheTerminalWithoutControls)
{
    // ESC opens a terminal sequence; U+009B (CSI) does the same in one C1 character.
    const std::string hostile = "paint\x1b[31mred\xc2\x9b"
                                "2Jgone.txt";
    auto result = compress("--name pkg --dir out " + shellQuote(hostile));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("paint?[31mred?2Jgone.txt"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.err.find("\xc2\x9b"), std::string::npos);
}

TEST_F(CliTest, OutputInItsOwnListIsStoredWhole)
{
    for (const char *extension : {".cab", ".exe"}) {
        SCOPED_TRACE(extension);
        const std::string target = out + "/pkg" + extension, old = dir / "old";
        writeFile(target, noiseBytes(70000, 5));
        fs::copy_file(target, old, fs::copy_options::overwrite_existing);
        const std::string selfExtracting = std::string(extension) == ".exe" ? "--self-extracting " : "";
        auto result = compress("--name pkg --dir out " + selfExtracting + "a.txt " + shellQuote(target));
        ASSERT_EQ(result.status, 0) << result.output();
        std::string cabinet = readFile(target);
        if (!selfExtracting.empty()) {
            // The program's cabinet, read on its own.
            cabinet = cabinet.substr(readFile(std::string(SARNITH_BIN_DIR) + "/extract.exe").size());
            writeFile(out + "/inner.cab", cabinet);
        }
        EXPECT_EQ(readBackByAll(selfExtracting.empty() ? target : out + "/inner.cab",
                                {{std::string("pkg") + extension, old}, {"a.txt", dir / "a.txt"}}),
                  "");
        fs::remove(out + "/inner.cab");
    }
}

TEST_F(CliTest, InterruptRemovesTemporaryFilesAndThePartialCabinet)
{
    const std::string tmp = dir / "tmp", big = dir / "big.bin";
    fs::create_directory(tmp);
    writeFile(big, "");
    std::error_code error;
    fs::resize_file(big, 900ull << 20, error); // sparse: long to compress, nothing to write
    if (error)
        GTEST_SKIP() << "no sparse files here: " << error.message();
    for (const char *signal : {"TERM", "INT"}) {
        SCOPED_TRACE(signal);
        writeFile(out + "/pkg.cab", "the old cabinet");
        // Job control keeps Ctrl-C's signal from being ignored in the background job.
        auto result =
            runCommand("set -m; TMPDIR=" + shellQuote(tmp) + " " + shellQuote(kCli)
                           + " compress --name pkg --dir out a.txt big.bin & pid=$!\n"
                             "until ls -A out | grep -q '^\\.pkg' || ! kill -0 $pid 2>/dev/null; do sleep 0.01; done\n"
                             "kill -"
                           + signal + " $pid; wait $pid; echo $?",
                       dir.path());
        EXPECT_EQ(result.out, std::string(signal) == "TERM" ? "143\n" : "130\n") << result.err;
        EXPECT_NE(result.err.find("interrupted: nothing was written"), std::string::npos) << result.err;
        EXPECT_TRUE(fs::is_empty(tmp));
        EXPECT_EQ(readFile(out + "/pkg.cab"), "the old cabinet");
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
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
        {"--name pkg --dir out 'back\\slash.txt'", 1,
         "not stored: Could not create cabinet file\nsarnith-cli: " + (dir / "back\\slash.txt").string()
             + ": a name in a cabinet holds 1 to 255 bytes and neither \"\\\" nor \"/\""},
        {"--name pkg --dir out --self-extracting --stub none.exe a.txt", 1, "File not found"},
        {"--name pkg --dir nowhere a.txt", 1, "Could not create the file specified. Aborting..."},
        {"--name '' --dir out a.txt", 1, "You must select File | New"},
        {"--name pkg --dir nowhere a.txt", 1, "Aborting...\nsarnith-cli: nowhere/pkg.cab: No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        auto result = compress(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.output().find(c.message), std::string::npos) << result.output();
    }
}

// A run in which every file is refused has nothing to write: the cabinet (or
// program) already there stays as it was instead of becoming an empty one.
TEST_F(CliTest, EveryFileRefusedReplacesNothing)
{
    const std::string huge = dir / "huge.bin";
    writeFile(huge, "");
    std::error_code error;
    fs::resize_file(huge, 3ull << 30, error); // sparse: past what a cabinet's entry can hold
    if (error)
        GTEST_SKIP() << "no sparse files here: " << error.message();
    const struct {
        const char *label;
        std::string arguments;
    } cases[] = {
        {"a name no cabinet may hold", "'back\\slash.txt'"},
        {"a file too large for a cabinet", "huge.bin"},
        {"both", "huge.bin 'back\\slash.txt'"},
        {"both, self-extracting", "--self-extracting --stub stub.exe huge.bin 'back\\slash.txt'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(out + "/pkg.cab", "the old cabinet");
        writeFile(out + "/pkg.exe", "the old program");
        auto result = compress("--name pkg --dir out " + c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("out/pkg.cab: no file could be stored; nothing was written"), std::string::npos)
            << result.err;
        EXPECT_EQ(readFile(out + "/pkg.cab"), "the old cabinet");
        EXPECT_EQ(readFile(out + "/pkg.exe"), "the old program");
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2) << "no temporary file";
    }
    // One file that can be stored is enough for a cabinet.
    auto result = compress("--name pkg --dir out huge.bin a.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(readFile(out + "/pkg.cab"), "the old cabinet");
}

TEST_F(CliTest, FileSizeLimitFailsTheRunWithoutLeavingTemporaryFiles)
{
    const std::string tmp = dir / "tmp";
    fs::create_directory(tmp);
    writeFile(dir / "noise.bin", noiseBytes(200000));
    // 100 blocks of 512 bytes: the cabinet cannot take the compressed data.
    auto result = runCommand("ulimit -f 100 && TMPDIR=" + shellQuote(tmp) + " " + shellQuote(kCli)
                                 + " compress --name pkg --dir out noise.bin",
                             dir.path());
    EXPECT_EQ(result.status, 1) << result.output();
    EXPECT_NE(result.err.find("The flush of the cabinet failed. Code:6 Desc:Could not create cabinet file\n"
                              "sarnith-cli: out/pkg.cab: File too large\n"),
              std::string::npos)
        << result.output();
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(CliTest, HelpDescribesTheCommand)
{
    auto result = compress("--help");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output().find("Usage: sarnith-cli compress --name NAME --dir DIR"), std::string::npos);
    EXPECT_NE(result.output().find("--compression METHOD"), std::string::npos);
    EXPECT_NE(result.output().find("lzx:BITS for LZX"), std::string::npos);
}

TEST_F(CliTest, CompressionChoosesTheFoldersMethodAndWindow)
{
    struct Row {
        const char *option;
        unsigned folderType;
    };
    const Row rows[] = {{"", 0x0001},
                        {"--compression mszip", 0x0001},
                        {"--compression lzx", 0x1503},
                        {"--compression=lzx:15", 0x0F03},
                        {"--compression lzx:18", 0x1203}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.option);
        auto result = compress(std::string("--name pkg --dir out ") + row.option + " c.txt a.txt B.txt");
        ASSERT_EQ(result.status, 0) << result.output();
        const std::string cabinet = readFile(out + "/pkg.cab");
        // The first folder record follows the 36-byte header; its type is its last field.
        EXPECT_EQ(static_cast<unsigned char>(cabinet[42]) | static_cast<unsigned char>(cabinet[43]) << 8,
                  row.folderType);
        EXPECT_EQ(readBackByAll(out + "/pkg.cab",
                                {{"c.txt", dir / "c.txt"}, {"B.txt", dir / "B.txt"}, {"a.txt", dir / "a.txt"}}),
                  "");
    }
}

} // namespace
