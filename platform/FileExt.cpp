#include "platform/FileExt.h"

#include "platform/File.h"

namespace sarnith::platform {

std::string changeFileExt(const std::string &path, const std::string &ext)
{
    const auto dot = path.rfind('.');
    const auto separator = path.rfind(kPathSeparator);
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        return path.substr(0, dot) + ext;
    return path + ext;
}

} // namespace sarnith::platform
