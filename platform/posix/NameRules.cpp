#include "platform/NameRules.h"

#include <functional>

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

bool sameName(std::string_view a, std::string_view b)
{
    return a == b;
}

std::size_t nameHash(std::string_view name)
{
    return std::hash<std::string_view>{}(name);
}

} // namespace sarnith::platform
