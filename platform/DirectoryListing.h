#pragma once

#include <cstdint>
#include <string>

namespace sarnith {

// What a directory entry says about a file, read on request.
struct FileDetails {
    std::uint64_t size = 0;
    long long modified = 0; // seconds since 1970
    unsigned mode = 0;
};

// One open directory listing, read entry by entry in the filesystem's order.
// It opens sub-folders relative to itself and only those that are real
// folders on the same mounted filesystem, so a walk over listings never
// follows a symbolic link and never leaves the filesystem it started on.
// Entries are sorted out from the directory entry's type alone; nothing is
// looked up per file unless asked for.
class DirectoryListing {
public:
    enum class Kind { Folder, File, Other };
    struct Entry {
        const char *name = nullptr; // valid until the next call of next()
        Kind kind = Kind::Other;
    };

    DirectoryListing() = default;
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing &) = delete;
    DirectoryListing &operator=(const DirectoryListing &) = delete;

    // Opens the folder at `path` (a link there is followed: it is where the
    // walk starts). False when it cannot be listed.
    bool open(const std::string &path);
    // Opens the sub-folder `name` of this listing; false when it is a link,
    // lies on another mounted filesystem, or cannot be listed.
    bool openFolder(const char *name, DirectoryListing &child) const;

    // The next entry: a folder, a regular file, or anything else (links,
    // devices, pipes, sockets). False at the end or on a read error.
    bool next(Entry &entry);

    // The size, time and mode of the regular file `name` in this listing.
    bool details(const char *name, FileDetails &out) const;

private:
    bool adopt(int fd);

    void *FDir = nullptr; // the DIR stream
    int FFd = -1;
    std::uint64_t FMount = 0; // the mount's id, or its device number
    bool FMountIsId = false;
};

} // namespace sarnith
