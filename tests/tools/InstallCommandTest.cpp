// sarnith-cli install stopped by a signal in the middle of a large file:
// never a damaged file under a final name.

#include "support/HandCabinets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

const std::string kCli = std::string(SARNITH_BIN_DIR) + "/sarnith-cli";

// Waits for `condition`, looking every millisecond, 20 seconds at the most.
template <typename Condition>
bool waitFor(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The size of the largest hidden file in `directory`; -1 when there is none.
std::intmax_t largestHiddenFile(const fs::path &directory)
{
    std::intmax_t largest = -1;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(directory, error)) {
        std::error_code gone;
        const auto size = entry.file_size(gone);
        if (entry.path().filename().string().front() == '.' && !gone)
            largest = std::max<std::intmax_t>(largest, static_cast<std::intmax_t>(size));
    }
    return largest;
}

// The size of the largest file that process `pid` holds open in `directory`
// without a name there (made with O_TMPFILE); -1 when it holds none.
std::intmax_t largestUnnamedFile(pid_t pid, const fs::path &directory)
{
    std::intmax_t largest = -1;
    std::error_code error;
    const std::string prefix = directory.string() + "/#";
    for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code gone;
        const std::string target = fs::read_symlink(entry.path(), gone).string();
        const auto size = fs::file_size(entry.path(), gone);
        if (!gone && target.rfind(prefix, 0) == 0)
            largest = std::max<std::intmax_t>(largest, static_cast<std::intmax_t>(size));
    }
    return largest;
}

TEST(InstallCommand, SignalMidFileLeavesNoDamagedFileUnderItsName)
{
    ScratchDir dir("install-signal");
    const std::string big = sarnith::test::sampleBytes(std::size_t(64) << 20, 5);
    writeFile(dir / "demo.cab", sarnith::test::handCabinet({{"big.bin", big}, {"small.txt", "small"}}));
    writeFile(dir / "demo.inf",
              "[DefaultInstall]\r\nCopyFiles=files\r\n[SourceDisksNames]\r\n1=d,demo.cab\r\n"
              "[DestinationDirs]\r\nfiles=30,app\r\n[SourceDisksFiles]\r\nbig.bin=1\r\nsmall.txt=1\r\n"
              "[files]\r\nsmall.txt\r\nbig.bin\r\n");
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path root = dir / ("root" + std::to_string(signal));
        fs::create_directories(root / "app");
        const std::string destDir = "DESTDIR=" + root.string();
        std::vector<std::string> words = {kCli, "install", (dir / "demo.inf").string()};
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {destDir};
        for (char **e = environ; *e; ++e)
            if (std::string(*e).rfind("DESTDIR=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);

        // The large file is being written, under a hidden name or none yet.
        EXPECT_TRUE(waitFor([&] {
            return std::max(largestHiddenFile(root / "app"), largestUnnamedFile(pid, root / "app")) > (1 << 20);
        }));
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) != 0) << status;
        // Under its own name only whole: absent, or every byte.
        if (fs::exists(root / "app" / "big.bin")) {
            EXPECT_EQ(fs::file_size(root / "app" / "big.bin"), big.size());
        }
        if (signal != SIGKILL) {
            EXPECT_EQ(largestHiddenFile(root / "app"), -1);
        }
    }
}

} // namespace
