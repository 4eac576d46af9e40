#include "cabinet/SelfExtracting.h"

#include "cabinet/CompressionReporter.h"
#include "platform/ExecutePermission.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/ReplacingFile.h"

#include <cerrno>
#include <memory>
#include <optional>

namespace sarnith::cabinet {

namespace {

constexpr std::size_t kCopyBlock = 1024;

// A block that could not be copied: its error, and whether the write (not
// the read) failed.
struct CopyFailure {
    platform::IoError error;
    bool writing;
};

// Copies `from` to the end of `to`; the first block that fails.
std::optional<CopyFailure> copyInto(platform::File &from, platform::ReplacingFile &to)
{
    char block[kCopyBlock];
    for (;;) {
        std::size_t n = 0;
        try {
            n = from.read(block, sizeof block);
        } catch (const platform::IoError &e) {
            return CopyFailure{e, false};
        }
        if (n == 0)
            return std::nullopt;
        try {
            to.write(block, n);
        } catch (const platform::IoError &e) {
            return CopyFailure{e, true};
        }
    }
}

// A path whose directory is missing is an invalid file name to the user;
// "not found" is kept for a missing file in a directory that exists.
[[noreturn]] void rethrowForPath(const platform::IoError &e, const std::string &path)
{
    const std::string directory = platform::directoryPart(path);
    if (e.code() == ENOENT && !directory.empty()) {
        try {
            platform::fileStatus(directory);
        } catch (const platform::IoError &) {
            throw platform::IoError(ENOTDIR, path);
        }
    }
    throw e;
}

platform::File openSource(const std::string &path)
{
    try {
        return platform::File::openExisting(path, platform::File::Access::Read);
    } catch (const platform::IoError &e) {
        rethrowForPath(e, path);
    }
}

// The program grows under a name of its own beside the target and replaces
// it when complete.
std::unique_ptr<platform::ReplacingFile> createTarget(const std::string &path)
{
    try {
        return platform::replaceKeepingPermissions(path);
    } catch (const platform::IoError &e) {
        rethrowForPath(e, path);
    }
}

// Closes a file; false when closing failed.
bool closeFile(platform::File &file)
{
    try {
        file.close();
        return true;
    } catch (const platform::IoError &) {
        return false;
    }
}

} // namespace

bool assembleSelfExtracting(const std::string &stubPath, const std::string &cabinetPath, const std::string &targetPath,
                            CompressionReporter &reporter)
{
    platform::File stub = openSource(stubPath);
    platform::File cabinet = openSource(cabinetPath);
    // Creating the target over the stub or the cabinet would destroy what is being copied.
    if (platform::sameFile(targetPath, stubPath) || platform::sameFile(targetPath, cabinetPath))
        throw platform::IoError(ETXTBSY, targetPath);
    std::unique_ptr<platform::ReplacingFile> target = createTarget(targetPath);

    const std::string *copying = &stubPath;
    std::optional<CopyFailure> failure = copyInto(stub, *target);
    if (!failure) {
        copying = &cabinetPath;
        failure = copyInto(cabinet, *target);
    }
    if (failure) {
        // Never leave a program with a gap in it (the unfinished one is
        // deleted); the cabinet stays for another try. A failed write (a full
        // disk) is the program's, not the file being read.
        reporter.showMessage(failure->writing ? "Sarnith cannot write file " + targetPath
                                              : "Sarnith cannot find file " + *copying);
        reporter.showReason(failure->writing ? targetPath : failure->error.path(),
                            platform::errnoText(failure->error.code()));
        return false;
    }
    platform::addExecutePermission(target->handle());

    const bool stubClosed = closeFile(stub);
    const bool cabinetClosed = closeFile(cabinet);
    std::optional<platform::IoError> notReplaced;
    try {
        target->commit(false);
    } catch (const platform::IoError &e) {
        notReplaced = e;
    }
    const bool closed = stubClosed && cabinetClosed && !notReplaced;
    if (!closed)
        reporter.showMessage("There was an error trying to close a file - Please try again");
    if (notReplaced)
        reporter.showReason(targetPath, platform::errnoText(notReplaced->code()));
    // A target that failed to close may not hold everything: keep the cabinet then.
    if (!notReplaced)
        platform::deleteFile(cabinetPath);
    return closed;
}

} // namespace sarnith::cabinet
