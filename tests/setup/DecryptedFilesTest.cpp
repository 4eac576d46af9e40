// The package's secrets in the clear, the decrypted setup script and
// cabinet, as SETUP.EXE leaves them: never beside the package, and gone from
// the temporary directory at every end of a run, a signal's included.

#include "TerminalKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sarnith::test {

namespace {

using sarnith::test::runCommand;
using sarnith::test::ScratchDir;
using sarnith::test::shellQuote;
using sarnith::test::snapshot;
using sarnith::test::writeFile;

struct PackageRun {
    explicit PackageRun(const char *tag) : dir(tag)
    {
        fs::create_directories(package);
        fs::create_directories(temporary);
        makePackage(package, {{"a.txt", "alpha"}});
        before = snapshot(package);
    }
    // Nothing decrypted beside the package, nothing left in the temporary directory.
    void expectNothingLeft() const
    {
        EXPECT_EQ(snapshot(package), before);
        EXPECT_TRUE(fs::is_empty(temporary)) << "left: " << fs::directory_iterator(temporary)->path();
    }

    ScratchDir dir;
    fs::path package = dir / "package";
    fs::path temporary = dir / "tmp";
    fs::path stage = dir / "stage";
    std::map<std::string, std::string> before;
};

TEST(DecryptedFilesTest, EveryEndOfARunLeavesNothingDecrypted)
{
    const std::string pass = std::string(kPassPhrase) + "\n";
    const struct {
        const char *what;
        std::string answers;
        int status;
    } rows[] = {
        {"installed", pass + "\n\n", 0},
        {"a wrong pass phrase", "sixteen chars!!!\n", 1},
        {"Exit at the readme", pass + "e\n", 2},
        {"the end of the input at the readme", pass, 2},
        {"Cancel at the ready window", pass + "\nc\n", 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const PackageRun run("decrypted-end");
        writeFile(run.dir / "answers", row.answers);
        const auto result =
            runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TMPDIR=" + shellQuote(run.temporary)
                           + " DESTDIR=" + shellQuote(run.stage) + " ./SETUP.EXE < " + shellQuote(run.dir / "answers"),
                       run.package);
        EXPECT_EQ(result.status, row.status) << result.output();
        run.expectNothingLeft();
    }
}

// SETUP.EXE with its standard input and output on pipes of the test's own.
class Talk {
public:
    explicit Talk(const PackageRun &run)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            std::signal(SIGPIPE, SIG_DFL);
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                ::unsetenv(name);
            ::setenv("TMPDIR", run.temporary.c_str(), 1);
            ::setenv("DESTDIR", run.stage.c_str(), 1);
            if (::chdir(run.package.c_str()) == 0)
                ::execl("./SETUP.EXE", "./SETUP.EXE", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        FIn = in[1];
        FOut = out[0];
    }
    ~Talk()
    {
        closeOutput();
        if (FIn >= 0)
            ::close(FIn);
        if (FPid > 0 && FStatus < 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }

    void type(const std::string &line)
    {
        const ssize_t written = ::write(FIn, line.data(), line.size());
        EXPECT_EQ(written, static_cast<ssize_t>(line.size()));
    }
    // Reads until `text` has been shown; false after 20 seconds or at the end.
    bool waitFor(const std::string &text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (FShown.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            struct pollfd ready = {FOut, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[4096];
            const ssize_t got = ::read(FOut, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            FShown.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }
    // The reader goes away: the program's next write meets a closed pipe.
    void closeOutput()
    {
        if (FOut >= 0)
            ::close(FOut);
        FOut = -1;
    }
    void signal(int number) { ::kill(FPid, number); }
    // The signal that ended the program, or -1 when it exited.
    int endingSignal()
    {
        if (::waitpid(FPid, &FStatus, 0) != FPid)
            return -2;
        return WIFSIGNALED(FStatus) ? WTERMSIG(FStatus) : -1;
    }
    bool started() const { return FPid > 0; }
    const std::string &shown() const { return FShown; }

private:
    pid_t FPid = -1;
    int FIn = -1;
    int FOut = -1;
    int FStatus = -1;
    std::string FShown;
};

TEST(DecryptedFilesTest, ASignalEndsSetupAsItWouldOnceTheyAreRemoved)
{
    const struct {
        const char *what;
        int signal;
    } rows[] = {
        {"Ctrl-C", SIGINT},   {"a termination", SIGTERM},        {"a hang-up", SIGHUP},
        {"Ctrl-\\", SIGQUIT}, {"a closed output pipe", SIGPIPE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const PackageRun run("decrypted-signal");
        {
            Talk talk(run);
            ASSERT_TRUE(talk.started());
            talk.type(std::string(kPassPhrase) + "\n");
            ASSERT_TRUE(talk.waitFor(kReadmePrompt)) << talk.shown();
            if (row.signal == SIGPIPE) {
                // As "./SETUP.EXE | head" does once head has had its lines.
                talk.closeOutput();
                talk.type("\n");
            } else {
                talk.signal(row.signal);
            }
            EXPECT_EQ(talk.endingSignal(), row.signal);
        }
        run.expectNothingLeft();
        EXPECT_FALSE(fs::exists(run.stage)) << "installed after the signal";
    }
}

} // namespace
} // namespace sarnith::test
