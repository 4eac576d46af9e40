#include "support/FailingWrites.h"

#include "platform/Signals.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sarnith::test {

ReadOnlyMount::ReadOnlyMount(const std::filesystem::path &where, const std::function<void()> &fill)
{
    std::filesystem::create_directories(where);
    if (!FMounts.tmpfs(where.string(), "size=1m"))
        return;
    if (fill)
        fill();
    FOk = FMounts.readOnly(where.string());
}

int underFileSizeLimit(unsigned long limit, const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        platform::failWritesPastFileSizeLimit();
        const struct rlimit bound = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &bound);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace sarnith::test
