#include "support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace sarnith::test {

namespace {

// A program still running this long after runProgram started it is killed,
// with everything it started (status -1, a note at the end of `err`), so that
// a hang fails its test well within the test's own time limit (ctest's
// TIMEOUT, tests/CMakeLists.txt) instead of holding up the whole run.
constexpr std::chrono::seconds kProgramDeadline{240};

} // namespace

ScratchDir::ScratchDir(const std::string &tag)
{
    std::string pattern = (fs::temp_directory_path() / ("sarnith-" + tag + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        std::abort();
    FPath = name.data();
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Read-only directories left by a test must not stop the clean-up.
    fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(FPath, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(FPath, ignored);
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> snapshot(const fs::path &directory)
{
    const auto contentOf = [](const fs::path &file) {
        const std::uintmax_t size = fs::file_size(file);
        return size > (1u << 20) ? std::to_string(size) + " bytes" : readFile(file);
    };
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(directory))
        files[entry.path().filename().string()] = fs::is_symlink(entry.symlink_status()) ? "(link)"
                                                  : entry.is_regular_file()              ? contentOf(entry.path())
                                                                                         : "(other)";
    return files;
}

std::string shellQuote(const std::string &word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

CommandResult runCommand(const std::string &command, const fs::path &directory)
{
    return runProgram({"/bin/sh", "-c", command}, directory);
}

CommandResult runProgram(const std::vector<std::string> &arguments, const fs::path &directory,
                         std::uint64_t fileSizeLimit)
{
    CommandResult result;
    // Everything the child needs is made before the fork: it may only exec.
    std::vector<std::string> variables;
    for (char **v = environ; *v; ++v)
        if (std::strncmp(*v, "LC_ALL=", 7) != 0)
            variables.emplace_back(*v);
    variables.emplace_back("LC_ALL=C.UTF-8");
    std::vector<char *> envp;
    for (auto &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string dir = directory.string();
    std::vector<char *> argv;
    std::vector<std::string> words = arguments;
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    if (words.empty())
        return result;

    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    pid_t child = ::fork();
    if (child == 0) {
        // A group of its own, so that a program past its deadline goes with
        // everything it started.
        ::setpgid(0, 0);
        if (fileSizeLimit != 0) {
            std::signal(SIGXFSZ, SIG_DFL);
            const struct rlimit limit = {fileSizeLimit, fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(127);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        if ((!dir.empty() && ::chdir(dir.c_str()) != 0) || in < 0 || ::dup2(in, 0) < 0 || ::dup2(outPipe[1], 1) < 0
            || ::dup2(errPipe[1], 2) < 0)
            ::_exit(127);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (child < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    ::setpgid(child, child);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + kProgramDeadline;
    bool late = false;
    while (open > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            ::kill(-child, SIGKILL);
            ::kill(child, SIGKILL);
            for (pollfd &fd : fds)
                if (fd.fd >= 0)
                    ::close(fd.fd);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) && !late ? WEXITSTATUS(status) : -1;
    if (late)
        result.err += "\n[killed: still running after " + std::to_string(kProgramDeadline.count()) + " seconds]\n";
    return result;
}

} // namespace sarnith::test
