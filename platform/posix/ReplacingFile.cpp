#include "platform/ReplacingFile.h"

#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/Random.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sarnith::platform {

namespace {

// A name beside the target that no other writer picks: the target's name, a
// dot and random hex digits, hidden by a leading dot.
std::string temporaryName(const std::string &target)
{
    unsigned char random[6];
    systemRandomBytes(random, sizeof random);
    char hex[2 * sizeof random + 1];
    for (std::size_t i = 0; i < sizeof random; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", random[i]);
    // Cut short to stay within the file system's name limit beside a long name.
    return directoryPart(target) + "." + fileNamePart(target).substr(0, 200) + "." + hex;
}

} // namespace

ReplacingFile::ReplacingFile(std::string target, mode_t mode, bool exactMode) : FTarget(std::move(target))
{
    createBeside(mode, O_WRONLY);
    if (exactMode && ::fchmod(FFd, mode) != 0) {
        const int error = errno;
        discard();
        throw IoError(IoOperation::SetAttributes, error, FTarget);
    }
}

ReplacingFile::ReplacingFile(std::string target, mode_t mode, Exclusive) : FTarget(std::move(target))
{
    if (FTarget.empty() || fileNamePart(FTarget).empty())
        throw IoError(IoOperation::Create, ENOENT, FTarget);
    FFd = ::open(FTarget.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (FFd >= 0) {
        FTemporary = FTarget;
        FInPlace = true;
        return;
    }
    if (errno != EEXIST)
        throwLastError(IoOperation::Create, FTarget);
    createBeside(mode, O_RDWR);
}

std::unique_ptr<ReplacingFile> ReplacingFile::createExclusive(std::string target, mode_t mode)
{
    return std::unique_ptr<ReplacingFile>(new ReplacingFile(std::move(target), mode, Exclusive{}));
}

void ReplacingFile::createBeside(mode_t mode, int flags)
{
    if (FTarget.empty() || fileNamePart(FTarget).empty())
        throw IoError(IoOperation::Create, ENOENT, FTarget);
    for (int attempt = 0; FFd < 0; ++attempt) {
        FTemporary = temporaryName(FTarget);
        FFd = ::open(FTemporary.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (FFd < 0 && (errno != EEXIST || attempt == 8))
            throwLastError(IoOperation::Create, FTarget);
    }
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::write(const void *buffer, std::size_t size)
{
    int error = 0;
    writeFully(FFd, buffer, size, error);
    if (error) {
        discard();
        throw IoError(IoOperation::Write, error, FTarget);
    }
}

void ReplacingFile::commit(bool flush)
{
    if (FFd < 0)
        throw IoError(IoOperation::Write, EBADF, FTarget);
    // Flushed before the rename, so that a crash cannot leave an empty target.
    IoOperation failed = IoOperation::Unknown;
    if (flush && ::fsync(FFd) != 0)
        failed = IoOperation::Flush;
    else if (::close(std::exchange(FFd, -1)) != 0)
        failed = IoOperation::Close;
    else if (!FInPlace && ::rename(FTemporary.c_str(), FTarget.c_str()) != 0)
        failed = IoOperation::Rename;
    if (failed != IoOperation::Unknown) {
        const int error = errno;
        discard();
        throw IoError(failed, error, FTarget);
    }
    FTemporary.clear();
}

void ReplacingFile::discard() noexcept
{
    if (FFd >= 0)
        ::close(std::exchange(FFd, -1));
    if (!FTemporary.empty())
        ::unlink(FTemporary.c_str());
    FTemporary.clear();
}

std::unique_ptr<ReplacingFile> replaceKeepingPermissions(const std::string &target)
{
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            throw IoError(IoOperation::Create, EISDIR, target);
        return std::make_unique<ReplacingFile>(target, existing.st_mode & 07777, true);
    }
    return std::make_unique<ReplacingFile>(target);
}

bool deleteFile(const std::string &path)
{
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

} // namespace sarnith::platform
