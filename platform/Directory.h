#pragma once

#include "platform/File.h"
#include "platform/FileIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sarnith::platform {

FileIdentity identityOf(const File &file);

// What a directory entry is and whose, as the filesystem holds it. On
// Windows, which has no user and group numbers, `owner` is 0 for the user
// running this program, the Administrators, the system and the installer
// service and 1 for anyone else, and `mode` holds the type (a reparse point
// counts as a link) and 0002 when the access list lets anyone else write.
struct EntryStatus {
    FileIdentity identity;
    std::uint32_t owner = 0; // user id
    std::uint32_t group = 0; // group id
    std::uint32_t mode = 0;  // type and permission bits, as stat gives them

    bool isLink() const;
    bool isDirectory() const;
    // Writable by a user other than its owner: by every user, or by a group
    // other than the administrator's and the current user's own.
    bool writableByOthers() const;
    // Owned by the administrator or by the user running this program.
    bool ownedByUsOrAdministrator() const;
};

// An open directory. Everything done in it goes through the handle, by a
// name in this directory, never through a path looked up again: a folder
// swapped for a link after it was opened changes nothing. Failures throw
// IoError naming the path.
class Directory : public OwnedDescriptor {
public:
    Directory() = default;

    // Opens the directory at `path`, following links: the caller chose it.
    static Directory open(const std::string &path);
    // Makes a new directory readable by its owner only (0700) with a unique
    // name beginning with `prefix` in the system's temporary directory.
    static Directory makePrivate(const std::string &prefix);

    // A second handle on the same directory.
    Directory duplicate() const;

    FileIdentity identity() const;
    // The owner, mode and identity of this directory.
    EntryStatus status() const;
    // The path of `name` in this directory, for messages.
    std::string pathOf(const std::string &name) const;

    // The directory `name` in this one; a link there is refused (ELOOP),
    // unless `followLinks`. Without links, the kernel's own refusal of
    // every link on the way (openat2) is used where it has one.
    Directory openChild(const std::string &name, bool followLinks = false) const;
    // Makes the directory `name` (0777 under the umask) and opens it; EEXIST
    // when anything is there already.
    Directory makeChild(const std::string &name) const;

    // Opens the regular file `name` for reading only; a FIFO, device or
    // socket is refused without waiting on it (EINVAL), a directory with
    // EISDIR. Links are followed: reading through one writes nothing.
    File openRegular(const std::string &name) const;
    // The same for a file that must lie here itself: a link at `name` is
    // refused (ELOOP), and anything but a regular file (a FIFO, a device, a
    // socket) is refused before it is opened, so no device is ever opened.
    File openPlainFile(const std::string &name) const;
    // A new file with a hidden unique name made from `stem`, created here
    // exclusively (never through a link) for reading and writing, with
    // `mode` under the umask; its name goes to `name`.
    File createHidden(const std::string &stem, std::string &name, mode_t mode = 0600) const;
    // A new file `name`, created exclusively here (never through a link) for
    // reading and writing, with `mode` under the umask; EEXIST when taken.
    File createExclusive(const std::string &name, mode_t mode = 0600) const;
    // A new regular file in this directory without a name (O_TMPFILE), for
    // reading and writing, with `mode` under the umask: it vanishes with its
    // last descriptor unless linkUnnamed names it. None where the filesystem
    // cannot make one.
    std::optional<File> createUnnamed(mode_t mode) const;
    enum class LinkResult {
        Linked,
        Exists,
        Unsupported
    };
    // Gives `file`, made by createUnnamed in this directory, the name `name`:
    // Exists when anything is there (nothing is replaced), Unsupported where
    // this process cannot name such a file (no right to link by descriptor
    // and no /proc).
    LinkResult linkUnnamed(const File &file, const std::string &name) const;
    // Renames `from` to `to`, both in this directory, replacing whatever file
    // or link is at `to` (never writing through it).
    void rename(const std::string &from, const std::string &to) const;
    // Moves `from` in this directory to `to` in `target`, replacing a file or
    // link there.
    void renameInto(const std::string &from, const Directory &target, const std::string &to) const;

    // The identity of what is at `name` now, links not followed; none when
    // nothing is there.
    std::optional<FileIdentity> identityAt(const std::string &name) const;
    // What is at `name`, links not followed; none when nothing is there.
    std::optional<EntryStatus> statusAt(const std::string &name) const;
    // The text of the symbolic link `name`.
    std::string readLinkAt(const std::string &name) const;
    // True when `name` is a directory, links not followed.
    bool isDirectoryAt(const std::string &name) const;
    // Removes `name` only while it is still the file (or, with `directory`,
    // the empty directory) `identity`; false when something else is there
    // or it could not be removed.
    bool removeIfSame(const std::string &name, const FileIdentity &identity, bool directory = false) const;

    // Flushes to the disk every file of the filesystem this directory is on.
    void syncFileSystem() const;
    // The bytes an unprivileged user may still write on that filesystem.
    std::uint64_t availableBytes() const;

private:
    Directory(int fd, std::string path) : OwnedDescriptor(fd, std::move(path)) {}
};

// Opens the folder at `path` ("" is the current folder; links on the way are
// followed, since the path is the one the user named). When `expected` is
// known, the folder opened must be that one: otherwise the path now leads
// elsewhere and the open fails with ESTALE.
Directory openFolder(const std::string &path, const FileIdentity &expected = {});

// The largest file this process may write (RLIMIT_FSIZE); none when unlimited.
std::optional<std::uint64_t> fileSizeLimit();

// Makes the data written to `file` reach the disk by the next
// syncFileSystem() of its directory: nothing where that call flushes the
// whole filesystem (POSIX syncfs); FlushFileBuffers on Windows, where a user
// cannot flush a volume. Throws IoError.
void settleFile(File &file);

// Whether a symbolic link that the administrator or the user owns, in a
// directory nobody else can write, may be followed on the way to an install
// directory: yes on POSIX; never on Windows, where a junction or symbolic
// link on the way is refused.
bool ownedLinksMayBeFollowed();

// A path as a walk by names: the folder the walk starts from ("/" or "." on
// POSIX; the drive's or share's root on Windows, the path made absolute
// first) and the names after it, empty ones dropped.
struct PathWalk {
    std::string base;
    std::vector<std::string> parts;
};
PathWalk pathWalk(const std::string &path);

// The longest name one directory entry takes, in bytes.
constexpr std::size_t kMaxNameBytes = 255;
// The longest path the system takes in one call, its final 0 byte included.
constexpr std::size_t kMaxPathBytes = 4096;

} // namespace sarnith::platform
