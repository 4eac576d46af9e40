#include "platform/ExecutePermission.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::platform {

namespace {

// The process's umask. The kernel reports it in /proc/self/status; setting it
// to read it back would race with files that other threads create.
mode_t currentUmask()
{
    if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(value & 0777);
    }
    static std::mutex lock;
    std::lock_guard guard(lock);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

long readFileHead(int fd, void *buffer, std::size_t size)
{
    auto *out = static_cast<char *>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

int addExecutePermission(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    const mode_t execute = ((st.st_mode & 0444) >> 2) & ~currentUmask();
    if ((st.st_mode & execute) == execute)
        return 0;
    return ::fchmod(fd, (st.st_mode & 07777) | execute) == 0 ? 0 : errno;
}

int removeWritePermissions(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    return ::fchmod(fd, st.st_mode & 07555) == 0 ? 0 : errno;
}

} // namespace sarnith::platform
