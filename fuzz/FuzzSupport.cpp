#include "FuzzSupport.h"

#include "platform/Signals.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sarnith::fuzz {

namespace {

constexpr rlim_t kMaxFileBytes = 8 << 20;

std::string makeScratch()
{
    std::error_code error;
    std::string base = fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
    if (base.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/sarnith-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("sarnith fuzz: cannot make a scratch directory");
        std::abort();
    }
    // A file that grows past the limit gets EFBIG, as a full disk would fail it.
    platform::failWritesPastFileSizeLimit();
    rlimit limit{kMaxFileBytes, kMaxFileBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] {
        std::error_code ignored;
        emptyDirectory(removeAtExit);
        fs::remove(removeAtExit, ignored);
    });
    return pattern;
}

} // namespace

const std::string &scratch()
{
    static const std::string directory = makeScratch();
    return directory;
}

void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    writeFile(path, std::string_view(reinterpret_cast<const char *>(data), size));
}

void writeFile(const std::string &path, std::string_view text)
{
    std::error_code ignored;
    fs::remove(path, ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "sarnith fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

void emptyDirectory(const std::string &directory)
{
    std::error_code error;
    // Root may remove a read-only file, but not enter a folder without
    // search permission: open every folder up first.
    for (auto it = fs::recursive_directory_iterator(directory, error); !error && it != fs::end(it); it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    for (const auto &entry : fs::directory_iterator(directory, error))
        fs::remove_all(entry.path(), error);
}

std::vector<std::string> listTree(const std::string &directory)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(directory, error); !error && it != fs::end(it); it.increment(error))
        paths.push_back(fs::relative(it->path(), directory, error).generic_string());
    return paths;
}

void violated(const char *condition, const char *file, int line, const std::string &detail)
{
    std::fprintf(stderr, "%s:%d: must hold: %s\n  %s\n", file, line, condition, detail.c_str());
    std::abort();
}

} // namespace sarnith::fuzz
