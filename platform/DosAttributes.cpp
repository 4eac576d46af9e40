#include "platform/DosAttributes.h"

#include <sys/stat.h>

namespace sarnith::platform {

std::uint16_t dosAttributes(std::string_view name, unsigned mode)
{
    std::uint16_t attributes = 0;
    if (!(mode & S_IWUSR))
        attributes |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.')
        attributes |= kAttrHidden;
    if (S_ISREG(mode))
        attributes |= kAttrArchive;
    return attributes;
}

} // namespace sarnith::platform
