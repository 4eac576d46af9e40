#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

namespace sarnith::platform {

// A file that replaces `target` only once it is complete. The bytes go to a
// new file beside the target; commit() flushes it and renames it over the
// target in one step. Until then the target keeps its older content (or stays
// absent), and a file given up on, by a failure or by destruction without
// commit(), is deleted. Every failure throws IoError naming the target.
class ReplacingFile {
public:
    // Creates the new file; `mode` before the umask, unless `exactMode`.
    explicit ReplacingFile(std::string target, mode_t mode = 0666, bool exactMode = false);
    // Writes straight into `target` when nothing is there yet (created
    // exclusively, never through a symbolic link), otherwise into a new file
    // beside it as above, so that whatever is at the target, a link or
    // another name of some file included, is replaced and never written
    // through. Open for reading too: a writer may read back what it wrote.
    static std::unique_ptr<ReplacingFile> createExclusive(std::string target, mode_t mode = 0666);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Writes all `size` bytes or throws; a short write is an error.
    void write(const void *buffer, std::size_t size);
    void write(const std::string &bytes) { write(bytes.data(), bytes.size()); }
    // Makes the written bytes the target's content. Flushed to the disk
    // first unless `flush` is false, for output that is cheap to make again.
    void commit(bool flush = true);

    const std::string &target() const { return FTarget; }
    // For a writer that opens the new file by its name or works on its handle.
    const std::string &temporaryPath() const { return FTemporary; }
    int handle() const { return FFd; }

private:
    struct Exclusive {};
    ReplacingFile(std::string target, mode_t mode, Exclusive);
    // Creates the new file beside the target with `flags` added.
    void createBeside(mode_t mode, int flags);
    void discard() noexcept;

    std::string FTarget;
    std::string FTemporary; // the file written: the target itself when written in place
    int FFd = -1;
    bool FInPlace = false;
};

// A ReplacingFile whose new file keeps the permissions of the file it
// replaces, as emptying that file would have kept them (a new target gets
// 0666 under the umask); a directory at the target is refused with EISDIR.
std::unique_ptr<ReplacingFile> replaceKeepingPermissions(const std::string &target);

// Deletes a file; false when it could not be deleted (a missing file included).
bool deleteFile(const std::string &path);

} // namespace sarnith::platform
