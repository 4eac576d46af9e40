#include "platform/NameRules.h"

#include "platform/WindowsNames.h"
#include "platform/windows/WideText.h"

#include <functional>

namespace sarnith::platform {

std::string nameFault(std::string_view name)
{
    return windowsNameFault(name);
}

std::string nameKey(std::string_view name)
{
    // The file systems compare names as upper case, letter by letter.
    const std::wstring wide = windows::wideText(name);
    std::wstring upper(wide.size(), L'\0');
    if (wide.empty()
        || LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                         upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0)
               != static_cast<int>(wide.size()))
        return std::string(name);
    return windows::utf8Text(upper);
}

bool sameName(std::string_view a, std::string_view b)
{
    return a == b || nameKey(a) == nameKey(b);
}

std::size_t nameHash(std::string_view name)
{
    return std::hash<std::string>{}(nameKey(name));
}

} // namespace sarnith::platform
