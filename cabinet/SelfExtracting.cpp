#include "cabinet/SelfExtracting.h"

#include "cabinet/CompressionReporter.h"
#include "platform/File.h"
#include "platform/IoError.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::cabinet {

namespace {

constexpr std::size_t kCopyBlock = 1024;

// Copies `from` to the end of `to`; false after the first block that fails.
bool copyInto(File &from, File &to)
{
    char block[kCopyBlock];
    try {
        for (;;) {
            std::size_t n = from.read(block, sizeof block);
            if (n == 0)
                return true;
            to.write(block, n);
        }
    } catch (const EInOutError &) {
        return false;
    }
}

// Lets whoever may read the file also run it.
void makeExecutable(const File &file)
{
    struct stat st;
    if (::fstat(file.handle(), &st) != 0)
        return;
    mode_t mode = st.st_mode & 07777;
    if (mode & S_IRUSR)
        mode |= S_IXUSR;
    if (mode & S_IRGRP)
        mode |= S_IXGRP;
    if (mode & S_IROTH)
        mode |= S_IXOTH;
    ::fchmod(file.handle(), mode);
}

// A path whose directory is missing is an invalid file name to the user;
// "not found" is kept for a missing file in a directory that exists.
[[noreturn]] void rethrowForPath(const EInOutError &e, const std::string &path)
{
    struct stat st;
    const std::string directory = directoryPart(path);
    if (e.ErrorCode() == ENOENT && !directory.empty() && ::stat(directory.c_str(), &st) != 0)
        throw EInOutError(ENOTDIR, path);
    throw e;
}

File openSource(const std::string &path)
{
    try {
        return File::openExisting(path, File::Access::Read);
    } catch (const EInOutError &e) {
        rethrowForPath(e, path);
    }
}

File createTarget(const std::string &path)
{
    try {
        return File::create(path);
    } catch (const EInOutError &e) {
        rethrowForPath(e, path);
    }
}

// Closes a file; false when closing failed.
bool closeFile(File &file)
{
    try {
        file.close();
        return true;
    } catch (const EInOutError &) {
        return false;
    }
}

} // namespace

bool assembleSelfExtracting(const std::string &stubPath, const std::string &cabinetPath,
                            const std::string &targetPath, CompressionReporter &reporter)
{
    File stub = openSource(stubPath);
    File cabinet = openSource(cabinetPath);
    // Creating the target over the stub or the cabinet would destroy what is being copied.
    if (sameFile(targetPath, stubPath) || sameFile(targetPath, cabinetPath))
        throw EInOutError(ETXTBSY, targetPath);
    File target = createTarget(targetPath);

    const std::string *copying = &stubPath;
    bool copied = copyInto(stub, target);
    if (copied) {
        copying = &cabinetPath;
        copied = copyInto(cabinet, target);
    }
    if (!copied) {
        // Never leave a program with a gap in it; the cabinet stays for another try.
        reporter.showMessage("Sarnith cannot find file " + *copying);
        stub = File();
        cabinet = File();
        target = File();
        ::unlink(targetPath.c_str());
        return false;
    }
    makeExecutable(target);

    const bool stubClosed = closeFile(stub);
    const bool cabinetClosed = closeFile(cabinet);
    const bool targetClosed = closeFile(target);
    const bool closed = stubClosed && cabinetClosed && targetClosed;
    if (!closed)
        reporter.showMessage("There was an error trying to close a file - Please try again");
    // A target that failed to close may not hold everything: keep the cabinet then.
    if (targetClosed)
        ::unlink(cabinetPath.c_str());
    return closed;
}

} // namespace sarnith::cabinet
