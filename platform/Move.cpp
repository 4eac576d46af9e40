#include "platform/Move.h"

#include "platform/CopyAcross.h"
#include "platform/File.h"
#include "platform/IoError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::platform {

namespace {

bool sameEntry(int folderA, const std::string &nameA, int folderB, const std::string &nameB)
{
    struct stat a, b;
    return ::fstatat(folderA, nameA.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0
           && ::fstatat(folderB, nameB.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

// A filesystem without the no-replace rename: a new link never replaces
// either. False when links are not possible there, so that a copy follows.
bool moveByLink(int from, const std::string &fromName, int to, const std::string &toName)
{
    if (::linkat(from, fromName.c_str(), to, toName.c_str(), 0) != 0) {
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK)
            return false;
        throwLastError(IoOperation::Rename, errno == ENOENT ? fromName : toName);
    }
    // The new name is the file; the old one goes only while it is still the
    // same file, and if it cannot go the new one does.
    int error = 0;
    if (!sameEntry(from, fromName, to, toName))
        error = ESTALE;
    else if (::unlinkat(from, fromName.c_str(), 0) != 0)
        error = errno;
    if (error) {
        ::unlinkat(to, toName.c_str(), 0);
        throw IoError(IoOperation::Remove, error, fromName);
    }
    return true;
}

} // namespace

MoveResult moveFileNoReplace(const Directory &from, const std::string &fromName, const Directory &to,
                             const std::string &toName, const std::function<bool()> &cancelled)
{
    if (::renameat2(from.handle(), fromName.c_str(), to.handle(), toName.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    if (errno == EINVAL) {
        if (moveByLink(from.handle(), fromName, to.handle(), toName))
            return MoveResult::Moved;
    } else if (errno != EXDEV) {
        throwLastError(IoOperation::Rename, errno == ENOENT ? fromName : toName);
    }
    return copyAcross(from.handle(), fromName, to.handle(), toName, cancelled) ? MoveResult::Moved
                                                                               : MoveResult::CopiedSourceChanged;
}

MoveResult moveFileNoReplace(const std::string &from, const std::string &to)
{
    const Directory fromFolder = openFolder(directoryPart(from));
    const Directory toFolder = openFolder(directoryPart(to));
    return moveFileNoReplace(fromFolder, fileNamePart(from), toFolder, fileNamePart(to));
}

} // namespace sarnith::platform
