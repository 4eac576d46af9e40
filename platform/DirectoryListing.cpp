#include "platform/DirectoryListing.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sarnith {

namespace {

// Which mount a folder lies on: the mount id where the kernel gives one, so
// that a bind mount of the same filesystem counts as another drive too;
// otherwise the device number.
bool mountOf(int fd, std::uint64_t &mount, bool &isId)
{
    struct statx stx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &stx) != 0)
        return false;
    isId = (stx.stx_mask & STATX_MNT_ID) != 0;
    mount = isId ? stx.stx_mnt_id : makedev(stx.stx_dev_major, stx.stx_dev_minor);
    return true;
}

} // namespace

DirectoryListing::~DirectoryListing()
{
    if (FDir)
        ::closedir(static_cast<DIR *>(FDir));
}

bool DirectoryListing::adopt(int fd)
{
    FDir = ::fdopendir(fd);
    if (!FDir) {
        ::close(fd);
        return false;
    }
    FFd = fd;
    return true;
}

bool DirectoryListing::open(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!mountOf(fd, FMount, FMountIsId)) {
        ::close(fd);
        return false;
    }
    return adopt(fd);
}

bool DirectoryListing::openFolder(const char *name, DirectoryListing &child) const
{
    const int fd = ::openat(FFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::uint64_t mount = 0;
    bool isId = false;
    if (!mountOf(fd, mount, isId) || isId != FMountIsId || mount != FMount) {
        ::close(fd);
        return false;
    }
    child.FMount = mount;
    child.FMountIsId = isId;
    return child.adopt(fd);
}

bool DirectoryListing::next(Entry &entry)
{
    const dirent *d = ::readdir(static_cast<DIR *>(FDir));
    if (!d)
        return false;
    entry.name = d->d_name;
    unsigned char type = d->d_type;
    if (type == DT_UNKNOWN) {
        // Some filesystems leave the type out of the entry.
        struct stat st;
        if (::fstatat(FFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            type = DT_UNKNOWN;
        else if (S_ISDIR(st.st_mode))
            type = DT_DIR;
        else if (S_ISREG(st.st_mode))
            type = DT_REG;
    }
    entry.kind = type == DT_DIR ? Kind::Folder : type == DT_REG ? Kind::File : Kind::Other;
    return true;
}

bool DirectoryListing::details(const char *name, FileDetails &out) const
{
    struct stat st;
    if (::fstatat(FFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modified = static_cast<long long>(st.st_mtime);
    out.mode = st.st_mode;
    return true;
}

} // namespace sarnith
