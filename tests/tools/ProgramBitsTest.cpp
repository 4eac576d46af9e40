// Programs stay programs: a cabinet carries no Unix permission bits, so the
// self-extractor and the install engine give the execute bits (as the umask
// allows) to every file whose first bytes are an ELF header or "#!", and to
// no other file, whatever its name.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using sarnith::test::CommandResult;
using sarnith::test::readFile;
using sarnith::test::runCommand;
using sarnith::test::runProgram;
using sarnith::test::ScratchDir;
using sarnith::test::shellQuote;
using sarnith::test::writeFile;

const std::string kBin = SARNITH_BIN_DIR;

// The files packed, and the modes they come out with under umask 022.
struct Packed {
    const char *name;
    std::string bytes;
    mode_t mode; // the source file's, before packing
    mode_t installed;
};

std::vector<Packed> packedFiles()
{
    const std::string elf = readFile("/bin/true");
    return {
        {"true", elf, 0644, 0755},
        {"locked-true", elf, 0444, 0555}, // read-only: executable, still not writable
        {"hello", "#!/bin/sh\necho hello from a script\n", 0644, 0755},
        {"notes.txt", "plain text\n", 0644, 0644},
        {"named.sh", "echo a name is no program\n", 0755, 0644},
        {"comment", "# only a comment\n", 0644, 0644},
        {"empty", "", 0644, 0644},
    };
}

mode_t modeOf(const fs::path &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class ProgramBits : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldMask = ::umask(022);
        fs::create_directories(dir / "src");
        std::string args;
        for (const Packed &p : packedFiles()) {
            writeFile(dir / "src" / p.name, p.bytes);
            fs::permissions(dir / "src" / p.name, static_cast<fs::perms>(p.mode));
            args += " " + shellQuote(p.name);
        }
        const CommandResult made =
            runCommand(shellQuote(kBin + "/sarnith-cli") + " compress -q --name demo --dir .. " + args, dir / "src");
        ASSERT_EQ(made.status, 0) << made.output();
    }
    void TearDown() override { ::umask(FOldMask); }

    // The files as they came out in `directory`.
    void expectModes(const fs::path &directory, mode_t umask)
    {
        for (const Packed &p : packedFiles()) {
            SCOPED_TRACE(p.name);
            EXPECT_EQ(readFile(directory / p.name), p.bytes);
            // Under a stricter umask only the bits it lets through.
            EXPECT_EQ(modeOf(directory / p.name), p.installed & ~umask);
        }
        // They run.
        EXPECT_EQ(runProgram({(directory / "true").string()}).status, 0);
        const CommandResult script = runProgram({(directory / "hello").string()});
        EXPECT_EQ(script.status, 0);
        EXPECT_EQ(script.out, "hello from a script\n");
    }

    ScratchDir dir{"program-bits"};

private:
    mode_t FOldMask = 022;
};

TEST_F(ProgramBits, TheSelfExtractorMakesProgramsExecutable)
{
    writeFile(dir / "demo.exe", readFile(kBin + "/extract.exe") + readFile(dir / "demo.cab"));
    fs::permissions(dir / "demo.exe", fs::perms::owner_all);
    for (const mode_t umask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(umask);
        ::umask(umask);
        const fs::path work = dir / ("work" + std::to_string(umask));
        fs::create_directories(work);
        const CommandResult r = runProgram({(dir / "demo.exe").string()}, work);
        ASSERT_EQ(r.status, 0) << r.err;
        expectModes(work, umask);
    }
    // The listing shows the cabinet as it is: no file carries the execute attribute.
    const CommandResult listed = runProgram({kBin + "/cabarc", "l", (dir / "demo.cab").string()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const std::string &line : {std::string("true"), std::string("hello")})
        EXPECT_NE(listed.out.find(line), std::string::npos);
    // (the attributes close each row: "-----", "r--a-", never "----x")
    EXPECT_EQ(listed.out.find("x\n"), std::string::npos) << listed.out;
}

TEST_F(ProgramBits, TheInstallEngineMakesProgramsExecutable)
{
    std::string files, list;
    for (const Packed &p : packedFiles()) {
        files += std::string(p.name) + "=1\r\n";
        list += std::string(p.name) + "\r\n";
    }
    writeFile(dir / "demo.inf", "; a script written by hand\r\n[DefaultInstall]\r\nCopyFiles = copy.files\r\n"
                                "[SourceDisksNames]\r\n1=\"Disk\",demo.cab,0\r\n[DestinationDirs]\r\n"
                                "copy.files = 30,bin\r\n[SourceDisksFiles]\r\n"
                                    + files + "[copy.files]\r\n" + list);
    const CommandResult r = runCommand("DESTDIR=" + shellQuote((dir / "root").string()) + " "
                                           + shellQuote(kBin + "/sarnith-cli") + " install demo.inf",
                                       dir.path());
    ASSERT_EQ(r.status, 0) << r.output();
    expectModes(dir / "root" / "bin", 022);
}

} // namespace
