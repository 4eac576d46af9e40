#pragma once

#include <cstdint>
#include <string>

namespace sarnith {

// Which file an open descriptor or a directory entry is: its device and inode
// number. Both zero means unknown.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const FileIdentity &) const = default;
};

// A folder held open by its descriptor, so that names are looked up in the
// folder that was checked and not in whatever a path leads to later.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : FFd(fd) {}
    ~FolderHandle();
    FolderHandle(FolderHandle &&other) noexcept : FFd(other.FFd) { other.FFd = -1; }
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    bool isOpen() const { return FFd >= 0; }
    int fd() const { return FFd; }
    FileIdentity identity() const;

private:
    int FFd = -1;
};

// Opens the folder at `path` ("" is the current folder; links on the way are
// followed, since the path is the one the user named). When `expected` is
// known, the folder opened must be that one: otherwise the path now leads
// elsewhere and the open fails with ESTALE. Throws EInOutError.
FolderHandle openFolder(const std::string &path, const FileIdentity &expected = {});

} // namespace sarnith
