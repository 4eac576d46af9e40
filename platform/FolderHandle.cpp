#include "platform/FolderHandle.h"

#include "platform/IoError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sarnith {

FolderHandle::~FolderHandle()
{
    if (FFd >= 0)
        ::close(FFd);
}

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept
{
    if (this != &other) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = other.FFd;
        other.FFd = -1;
    }
    return *this;
}

FileIdentity FolderHandle::identity() const
{
    struct stat st;
    if (FFd < 0 || ::fstat(FFd, &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FolderHandle openFolder(const std::string &path, const FileIdentity &expected)
{
    FolderHandle folder(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        throwLastError(path);
    if (expected.known() && folder.identity() != expected)
        throw EInOutError(ESTALE, path);
    return folder;
}

} // namespace sarnith
