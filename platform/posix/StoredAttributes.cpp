#include "platform/StoredAttributes.h"

#include "platform/DosAttributes.h"
#include "platform/ExecutePermission.h"

namespace sarnith::platform {

int applyStoredAttributes(int fd, std::uint16_t attributes)
{
    return (attributes & kAttrReadOnly) ? removeWritePermissions(fd) : 0;
}

} // namespace sarnith::platform
