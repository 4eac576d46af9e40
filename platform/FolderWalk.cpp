#include "platform/FolderWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace sarnith::platform {

namespace {

// The folder's identity and the mount it lies on: the mount id where the
// kernel gives one, so that a bind mount of the same filesystem counts as
// another drive too; otherwise the device number.
bool describe(int fd, FileIdentity &identity, std::uint64_t &mount, bool &isId)
{
    struct statx stx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID | STATX_INO, &stx) != 0)
        return false;
    identity = {makedev(stx.stx_dev_major, stx.stx_dev_minor), stx.stx_ino};
    isId = (stx.stx_mask & STATX_MNT_ID) != 0;
    mount = isId ? stx.stx_mnt_id : identity.device;
    return true;
}

FolderWalk::Kind kindOf(int folder, const dirent &d)
{
    unsigned char type = d.d_type;
    if (type == DT_UNKNOWN) {
        // Some filesystems leave the type out of the entry.
        struct stat st;
        if (::fstatat(folder, d.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    return type == DT_DIR   ? FolderWalk::Kind::Folder
           : type == DT_REG ? FolderWalk::Kind::File
                            : FolderWalk::Kind::Other;
}

} // namespace

struct FolderWalk::Level {
    std::string name; // in the parent folder; empty for the root
    FileIdentity identity;
    DIR *dir = nullptr; // while entries come from the folder itself; it owns `fd`
    int fd = -1;
    // Once the descriptor had to go: the entries not yet taken.
    bool buffered = false;
    std::vector<std::pair<std::string, Kind>> rest;
    std::size_t taken = 0;
    int error = 0; // why the folder could not be read to the end

    ~Level()
    {
        if (dir)
            ::closedir(dir);
        else if (fd >= 0)
            ::close(fd);
    }
    bool holdsDescriptor() const { return fd >= 0; }
};

FolderWalk::FolderWalk(std::size_t openLimit) : FOpenLimit(openLimit < 2 ? 2 : openLimit) {}

FolderWalk::~FolderWalk() = default;

int FolderWalk::start(const std::string &path)
{
    FLevels.clear();
    FOpen = 0;
    FHeldFrom = FFresh = 0;
    FRoot = path;
    auto root = std::make_unique<Level>();
    root->fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root->fd < 0 || !describe(root->fd, root->identity, FMount, FMountIsId))
        return errno;
    root->dir = ::fdopendir(root->fd);
    if (!root->dir)
        return errno;
    FLevels.push_back(std::move(root));
    FOpen = 1;
    return 0;
}

bool FolderWalk::next(Entry &entry, int &error)
{
    error = 0;
    Level &level = *FLevels.back();
    if (level.buffered) {
        if (level.taken == level.rest.size()) {
            error = level.error;
            return false;
        }
        const auto &[name, kind] = level.rest[level.taken++];
        entry.name = name.c_str();
        entry.kind = kind;
        return true;
    }
    errno = 0;
    const dirent *d = ::readdir(level.dir);
    if (!d) {
        error = errno;
        return false;
    }
    entry.name = d->d_name;
    entry.kind = kindOf(level.fd, *d);
    return true;
}

int FolderWalk::openBelow(int parent, const char *name, Level &level)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // The process's own limit is lower than ours: from now on, keep to it.
        if ((errno == EMFILE || errno == ENFILE) && FOpen >= 2)
            FOpenLimit = std::min(FOpenLimit, FOpen);
        return errno == ELOOP || errno == ENOTDIR ? kPassedOver : errno;
    }
    FileIdentity identity;
    std::uint64_t mount = 0;
    bool isId = false;
    if (!describe(fd, identity, mount, isId)) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (level.identity.known() && identity != level.identity) {
        ::close(fd);
        return ESTALE;
    }
    if (isId != FMountIsId || mount != FMount) {
        ::close(fd);
        return kPassedOver;
    }
    level.identity = identity;
    level.fd = fd;
    return 0;
}

// Frees one descriptor, never that of the level `keep`: first one held only
// to reach a buffered folder, else the shallowest folder still read from the
// filesystem, whose remaining entries are read into memory.
bool FolderWalk::makeRoom(std::size_t keep)
{
    for (std::size_t i = FHeldFrom; i < FFresh; ++i) {
        Level &level = *FLevels[i];
        if (!level.holdsDescriptor()) {
            if (i == FHeldFrom)
                ++FHeldFrom;
            continue;
        }
        if (i == keep)
            continue;
        ::close(level.fd);
        level.fd = -1;
        --FOpen;
        if (i == FHeldFrom)
            ++FHeldFrom;
        return true;
    }
    if (FFresh >= FLevels.size() || FFresh == keep)
        return false;
    Level &level = *FLevels[FFresh++];
    for (;;) {
        errno = 0;
        const dirent *d = ::readdir(level.dir);
        if (!d) {
            level.error = errno;
            break;
        }
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            level.rest.emplace_back(d->d_name, kindOf(level.fd, *d));
    }
    ::closedir(level.dir);
    level.dir = nullptr;
    level.fd = -1;
    level.buffered = true;
    --FOpen;
    return true;
}

void FolderWalk::lose(Level &level, int error)
{
    level.buffered = true;
    level.rest.clear();
    level.taken = 0;
    level.error = error;
}

// Gives the level `index` a descriptor again, opening each folder from the
// nearest one still held, by name, each checked against what the walk saw.
bool FolderWalk::holdDescriptor(std::size_t index)
{
    Level &target = *FLevels[index];
    if (target.holdsDescriptor())
        return true;
    std::size_t from = index;
    while (from > 0 && !FLevels[from - 1]->holdsDescriptor())
        --from;
    int error = 0;
    FHeldFrom = std::min(FHeldFrom, from == 0 ? 0 : from - 1);
    if (from == 0) {
        Level &root = *FLevels[0];
        int fd = ::open(FRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (fd < 0 && (errno == EMFILE || errno == ENFILE) && makeRoom(index))
            fd = ::open(FRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        FileIdentity identity;
        std::uint64_t mount = 0;
        bool isId = false;
        if (fd < 0) {
            error = errno;
        } else if (!describe(fd, identity, mount, isId) || identity != root.identity) {
            error = ESTALE;
            ::close(fd);
        } else {
            root.fd = fd;
            ++FOpen;
            from = 1;
        }
    }
    for (std::size_t i = from; i <= index && !error; ++i) {
        if (FOpen >= FOpenLimit)
            makeRoom(i - 1);
        error = openBelow(FLevels[i - 1]->fd, FLevels[i]->name.c_str(), *FLevels[i]);
        while ((error == EMFILE || error == ENFILE) && makeRoom(i - 1))
            error = openBelow(FLevels[i - 1]->fd, FLevels[i]->name.c_str(), *FLevels[i]);
        if (error == kPassedOver)
            error = ESTALE;
        if (!error)
            ++FOpen;
    }
    if (error)
        lose(target, error);
    return !error;
}

int FolderWalk::enter(const char *name)
{
    const std::size_t top = FLevels.size() - 1;
    if (!holdDescriptor(top))
        return kPassedOver; // the current folder is lost; next() says why
    if (FOpen >= FOpenLimit)
        makeRoom(top);
    auto level = std::make_unique<Level>();
    level->name = name;
    int error = openBelow(FLevels[top]->fd, name, *level);
    while ((error == EMFILE || error == ENFILE) && makeRoom(top))
        error = openBelow(FLevels[top]->fd, name, *level);
    if (error)
        return error;
    level->dir = ::fdopendir(level->fd);
    if (!level->dir)
        return errno;
    FLevels.push_back(std::move(level));
    ++FOpen;
    return 0;
}

bool FolderWalk::leave()
{
    // A parent that had to let its descriptor go and still has entries to
    // give gets one back through ".." of the folder being left, if that is
    // still the parent the walk saw: one step up instead of down from the root.
    const std::size_t top = FLevels.size() - 1;
    if (top > 0 && FLevels[top]->holdsDescriptor()) {
        Level &parent = *FLevels[top - 1];
        if (!parent.holdsDescriptor() && parent.taken < parent.rest.size()) {
            int fd = ::openat(FLevels[top]->fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 && (errno == EMFILE || errno == ENFILE) && makeRoom(top))
                fd = ::openat(FLevels[top]->fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            FileIdentity identity;
            std::uint64_t mount = 0;
            bool isId = false;
            if (fd >= 0 && describe(fd, identity, mount, isId) && identity == parent.identity) {
                parent.fd = fd;
                ++FOpen;
                FHeldFrom = std::min(FHeldFrom, top - 1);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    if (FLevels.back()->holdsDescriptor())
        --FOpen;
    FLevels.pop_back();
    FFresh = std::min(FFresh, FLevels.size());
    FHeldFrom = std::min(FHeldFrom, FLevels.size());
    return !FLevels.empty();
}

bool FolderWalk::details(const char *name, FileDetails &out)
{
    if (!holdDescriptor(FLevels.size() - 1))
        return false;
    struct stat st;
    if (::fstatat(FLevels.back()->fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modified = static_cast<long long>(st.st_mtime);
    out.mode = st.st_mode;
    return true;
}

FileIdentity FolderWalk::folder() const
{
    return FLevels.empty() ? FileIdentity{} : FLevels.back()->identity;
}

} // namespace sarnith::platform
