#include "support/FailingWrites.h"

#include "platform/Signals.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sarnith::test {

ReadOnlyMount::ReadOnlyMount(const std::filesystem::path &where, const std::function<void()> &fill) : FWhere(where)
{
    std::filesystem::create_directories(where);
    FMounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=1m") == 0;
    if (!FMounted)
        return;
    if (fill)
        fill();
    FOk = ::mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

ReadOnlyMount::~ReadOnlyMount()
{
    if (FMounted)
        ::umount2(FWhere.c_str(), MNT_DETACH);
}

int underFileSizeLimit(unsigned long limit, const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        failWritesPastFileSizeLimit();
        const struct rlimit bound = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &bound);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace sarnith::test
