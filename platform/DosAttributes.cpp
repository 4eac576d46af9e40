#include "platform/DosAttributes.h"

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace sarnith {

void dosDateTime(long long unixSeconds, std::uint16_t &date, std::uint16_t &time)
{
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    const bool known = localtime_r(&t, &local) != nullptr;
    int year = local.tm_year + 1900;
    if (!known || year < 1980) {
        date = (0 << 9) | (1 << 5) | 1; // 1 January 1980
        time = 0;
        return;
    }
    if (year > 2107) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (std::min(local.tm_sec, 59) / 2));
}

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

} // namespace sarnith
