#include "support/PrivateMounts.h"

#include <cstdio>
#include <sched.h>
#include <sys/mount.h>

namespace sarnith::test {

namespace {
// Once per process: a namespace of its own whose mounts do not propagate back.
bool enterPrivateNamespace()
{
    static const bool entered =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}
} // namespace

PrivateMounts::PrivateMounts() : FAvailable(enterPrivateNamespace()) {}

PrivateMounts::~PrivateMounts()
{
    for (auto it = FMounted.rbegin(); it != FMounted.rend(); ++it)
        ::umount2(it->c_str(), MNT_DETACH);
}

bool PrivateMounts::tmpfs(const std::string &where, const char *options)
{
    if (!FAvailable || ::mount("tmpfs", where.c_str(), "tmpfs", 0, options) != 0)
        return false;
    FMounted.push_back(where);
    return true;
}

bool PrivateMounts::fullTmpfs(const std::string &where)
{
    if (!tmpfs(where, "size=64k"))
        return false;
    std::FILE *filler = std::fopen((where + "/filler").c_str(), "w");
    if (!filler)
        return false;
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    return true;
}

bool PrivateMounts::bind(const std::string &from, const std::string &where)
{
    if (!FAvailable || ::mount(from.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    FMounted.push_back(where);
    return true;
}

bool PrivateMounts::readOnly(const std::string &where)
{
    return FAvailable && ::mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

} // namespace sarnith::test
