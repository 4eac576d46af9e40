#include "platform/ExecutePermission.h"

#include "platform/File.h"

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
    int error = 0;
    const std::size_t got = readFullyAt(fd, buffer, size, 0, error);
    if (error != 0) {
        errno = error;
        return -1;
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
