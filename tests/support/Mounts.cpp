#include "support/Mounts.h"

#include <sys/mount.h>

namespace sarnith::test {

TmpfsMount::TmpfsMount(const std::filesystem::path &where, const std::string &size) : FPath(where)
{
    std::filesystem::create_directories(where);
    const std::string options = "size=" + size;
    FMounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TmpfsMount::~TmpfsMount()
{
    if (FMounted)
        ::umount2(FPath.c_str(), MNT_DETACH);
}

bool TmpfsMount::makeReadOnly()
{
    return FMounted && ::mount(nullptr, FPath.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

} // namespace sarnith::test
