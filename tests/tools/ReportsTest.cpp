// What the commands tell a person: a progress line on a terminal only, and a
// full disk named in words, by every command that writes.

#include "support/CabinetTestSupport.h"
#include "support/PrivateMounts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace sarnith::test;

namespace {

const std::string kCli = std::string(SARNITH_BIN_DIR) + "/sarnith-cli";
const std::string kPhrase = "correct horse battery staple";

// Runs sarnith-cli with `arguments` in `directory`, its standard error on a
// pseudo terminal and its standard output in a pipe's place (/dev/null);
// returns the exit status and everything the terminal was sent.
struct TerminalRun {
    int status = -1;
    std::string screen;
    bool ready = false;
};

TerminalRun onTerminal(const std::vector<std::string> &arguments, const fs::path &directory)
{
    TerminalRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return run;
    const std::string slave = ::ptsname(master);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int tty = ::open(slave.c_str(), O_RDWR);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(tty, 2);
        if (::chdir(directory.c_str()) != 0)
            ::_exit(127);
        std::vector<char *> argv{const_cast<char *>(kCli.c_str())};
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(kCli.c_str(), argv.data());
        ::_exit(127);
    }
    // Read while it runs, so that a full terminal buffer never holds it up.
    int status = 0;
    for (bool ended = false;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.screen.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (ended)
                break; // EIO: the child's end of the terminal is gone
        } else if (ended) {
            break;
        }
        if (!ended && ::waitpid(child, &status, WNOHANG) == child)
            ended = true;
    }
    ::close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.ready = true;
    return run;
}

class Reports : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(dir / "pass.txt", kPhrase + "\n");
        writeFile(dir / "readme.txt", "Read me.\n");
    }
    CommandResult cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), kCli);
        return runProgram(args, dir.path());
    }

    ScratchDir dir;
};

} // namespace

// Compress, encrypt and decrypt show how far they are on a terminal, and wipe
// the line at the end; to a pipe or a file they say nothing of it.
TEST_F(Reports, ProgressShowsOnATerminalOnly)
{
    writeFile(dir / "big.bin", noiseBytes(6 << 20, 7));
    const struct {
        const char *label;
        std::vector<std::string> arguments;
        const char *shown;
    } cases[] = {
        {"compress", {"compress", "-q", "--name", "big", "--dir", ".", "big.bin"}, "Compressing [1/1] big.bin: "},
        {"encrypt", {"encrypt", "--pass-file", "pass.txt", "big.cab"}, "Encrypting big.cab: "},
        {"decrypt", {"decrypt", "--pass-file", "pass.txt", "big.ecf"}, "Decrypting big.ecf: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        if (std::string(c.label) == "decrypt")
            fs::remove(dir / "big.cab");
        const TerminalRun run = onTerminal(c.arguments, dir.path());
        if (!run.ready)
            GTEST_SKIP() << "no pseudo terminal";
        EXPECT_EQ(run.status, 0) << run.screen;
        EXPECT_NE(run.screen.find(std::string("\r") + c.shown), std::string::npos) << run.screen;
        EXPECT_NE(run.screen.find("% of "), std::string::npos) << run.screen;
        EXPECT_TRUE(run.screen.ends_with("\r\033[K")) << "the line is wiped at the end: " << run.screen;

        // The same run with standard error in a pipe: not a word of progress.
        if (std::string(c.label) == "decrypt")
            fs::remove(dir / "big.cab");
        const CommandResult piped = cli(c.arguments);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
    }
}

// A full disk fails every command that writes, and each names the cause in
// words; a self-extracting program names the write that failed, not the stub
// it was reading.
TEST_F(Reports, AFullDiskIsNamedInWords)
{
    PrivateMounts mounts;
    fs::create_directory(dir / "full");
    if (!mounts.available() || !mounts.tmpfs(dir / "full", "size=1m"))
        GTEST_SKIP() << "mounting is not permitted here";
    writeFile(dir / "noise.bin", noiseBytes(3 << 20, 8));
    writeFile(dir / "full" / "readme.txt", "Read me.\n");
    writeFile(dir / "small.bin", noiseBytes(700 << 10, 9));
    writeFile(dir / "stub.exe", noiseBytes(600 << 10, 10));
    ASSERT_EQ(cli({"compress", "-q", "--name", "noise", "--dir", ".", "noise.bin"}).status, 0);
    ASSERT_EQ(cli({"encrypt", "--pass-file", "pass.txt", "noise.cab"}).status, 0);
    fs::copy_file(dir / "noise.cab", dir / "moving.cab");
    const std::string full = (dir / "full").string();
    const struct {
        const char *label;
        std::vector<std::string> arguments;
        const char *alsoSaid; // besides the cause
    } cases[] = {
        {"compress", {"compress", "--name", "pkg", "--dir", full, "noise.bin"}, "The flush of the cabinet failed."},
        {"compress --self-extracting",
         {"compress", "--name", "pkg", "--dir", full, "--self-extracting", "--stub", "stub.exe", "small.bin"},
         "Sarnith cannot write file "},
        // Their outputs go beside their inputs, which are put on the small disk.
        {"encrypt", {"encrypt", "--pass-file", "pass.txt", full + "/enc.cab"}, ""},
        {"decrypt", {"decrypt", "--pass-file", "pass.txt", full + "/noise.ecf"}, ""},
        {"package", {"package", "--name", "pkg", "--dir", full, "--pass-file", "pass.txt", "noise.bin"}, ""},
        {"organise", {"organise", "--to", full, "moving.cab"}, "left moving.cab: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each input fits; with its result it does not.
        if (std::string(c.label) == "encrypt")
            writeFile(dir / "full" / "enc.cab", noiseBytes(600 << 10, 11));
        if (std::string(c.label) == "decrypt")
            writeFile(dir / "full" / "noise.ecf", noiseBytes(600 << 10, 11));
        const CommandResult r = cli(c.arguments);
        EXPECT_EQ(r.status, 1) << r.output();
        EXPECT_NE(r.output().find("No space left on device"), std::string::npos) << r.output();
        EXPECT_NE(r.output().find(c.alsoSaid), std::string::npos) << r.output();
        EXPECT_EQ(r.output().find("cannot find file"), std::string::npos) << r.output();
        for (const auto &entry : fs::directory_iterator(dir / "full"))
            if (entry.path().filename() != "readme.txt")
                fs::remove(entry.path());
    }
    EXPECT_TRUE(fs::exists(dir / "moving.cab")) << "a copy that did not fit leaves the source";
}
