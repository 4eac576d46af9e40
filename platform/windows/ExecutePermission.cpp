#include "platform/ExecutePermission.h"

#include "platform/DosAttributes.h"
#include "platform/File.h"
#include "platform/StoredAttributes.h"

#include <cerrno>

namespace sarnith::platform {

long readFileHead(int fd, void *buffer, std::size_t size)
{
    int error = 0;
    const std::size_t got = readFullyAt(fd, buffer, size, 0, error);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return static_cast<long>(got);
}

// Windows runs a program by its name, not by a permission bit.
int addExecutePermission(int)
{
    return 0;
}

int removeWritePermissions(int fd)
{
    return applyStoredAttributes(fd, kAttrReadOnly);
}

} // namespace sarnith::platform
