#include "package/ResourceWriter.h"

#include "platform/ReplacingFile.h"

#include <exception>

namespace sarnith::package {

bool writeResourceFile(std::span<const unsigned char> resource, const std::string &path)
{
    if (resource.empty())
        return false;
    try {
        platform::ReplacingFile file(path, 0755, true);
        file.write(resource.data(), resource.size());
        file.commit();
        return true;
    } catch (const std::exception &) {
        // The unfinished file has been deleted with `file`.
        return false;
    }
}

} // namespace sarnith::package
