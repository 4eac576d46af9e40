#include "platform/NameRules.h"

namespace sarnith::platform {

std::string nameFault(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos)
        return "not a file name";
    return {};
}

std::string nameKey(std::string_view name)
{
    return std::string(name);
}

} // namespace sarnith::platform
