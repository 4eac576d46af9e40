#pragma once

#include "platform/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sarnith::platform {

// What a directory entry says about a file, read on request.
struct FileDetails {
    std::uint64_t size = 0;
    long long modified = 0; // seconds since 1970
    unsigned mode = 0;
};

// A depth-first walk over a folder tree, entry by entry in the filesystem's
// order. It enters only sub-folders that are real folders on the same
// mounted filesystem, by name relative to the folder it holds, so it never
// follows a symbolic link and never leaves the filesystem it started on.
// Entries are sorted out from the directory entry's type alone; nothing is
// looked up per file unless asked for.
//
// At most a few dozen folders are held open at once, however deep the tree:
// past that, the shallowest open folder's remaining entries are read into
// memory and its descriptor closed. When the walk needs that folder again it
// opens it anew from the nearest one still open, by name and without
// following links, and checks that it is the same folder (device and inode);
// a folder replaced meanwhile is an error (ESTALE) and none of its remaining
// entries is reported. Depth is thus bounded by memory only.
class FolderWalk {
public:
    enum class Kind {
        Folder,
        File,
        Other
    };
    struct Entry {
        const char *name = nullptr; // valid until the next call of next(), enter() or leave()
        Kind kind = Kind::Other;
    };
    // enter()'s answer for a sub-folder that is passed over without an error:
    // one on another filesystem, or an entry that is no folder any more.
    static constexpr int kPassedOver = -1;

    explicit FolderWalk(std::size_t openLimit = 48);
    ~FolderWalk();
    FolderWalk(const FolderWalk &) = delete;
    FolderWalk &operator=(const FolderWalk &) = delete;

    // Begins at the folder `path` (a link there is followed: it is where the
    // walk starts). 0, or the error that keeps it from being listed.
    int start(const std::string &path);
    // The next entry of the current folder: a folder, a regular file, or
    // anything else (links, devices, pipes, sockets). False at its end, with
    // `error` set when the folder could not be read to the end.
    bool next(Entry &entry, int &error);
    // Makes the sub-folder `name` of the current folder the current one: 0
    // when it did, kPassedOver, or the error that kept it from being listed.
    int enter(const char *name);
    // Back to the parent folder; false when the walk's root was left.
    bool leave();
    // The folders entered and not left, the root included.
    std::size_t depth() const { return FLevels.size(); }

    // The size, time and mode of the regular file `name` in the current folder.
    bool details(const char *name, FileDetails &out);
    // The current folder's device and inode.
    FileIdentity folder() const;

private:
    struct Level;
    bool holdDescriptor(std::size_t index);
    bool makeRoom(std::size_t keep);
    int openBelow(int parent, const char *name, Level &level);
    void lose(Level &level, int error);

    std::vector<std::unique_ptr<Level>> FLevels;
    std::string FRoot;
    std::size_t FOpenLimit;
    std::size_t FOpen = 0;
    // Levels below FHeldFrom hold no descriptor; levels from FFresh on are
    // still read from the filesystem (and hold theirs), those before it are
    // buffered.
    std::size_t FHeldFrom = 0;
    std::size_t FFresh = 0;
    std::uint64_t FMount = 0; // the mount's id, or its device number
    bool FMountIsId = false;
};

} // namespace sarnith::platform
