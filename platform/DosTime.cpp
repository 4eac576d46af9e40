#include "platform/DosTime.h"

#include <algorithm>
#include <ctime>

namespace sarnith::platform {

void dosDateTime(long long unixSeconds, std::uint16_t &date, std::uint16_t &time, DosClock clock)
{
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    const bool known = (clock == DosClock::Utc ? gmtime_r(&t, &local) : localtime_r(&t, &local)) != nullptr;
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

DosTimeParts dosTimeParts(std::uint16_t date, std::uint16_t time)
{
    DosTimeParts p;
    p.year = (date >> 9) + 1980;
    p.month = (date >> 5) & 0x0F;
    p.day = date & 0x1F;
    p.hour = time >> 11;
    p.minute = (time >> 5) & 0x3F;
    p.second = (time << 1) & 0x3E;
    return p;
}

bool unixSeconds(const DosTimeParts &p, long long &seconds)
{
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.hour > 23 || p.minute > 59 || p.second > 59)
        return false;
    std::tm t{};
    t.tm_year = p.year - 1900;
    t.tm_mon = p.month - 1;
    t.tm_mday = p.day;
    t.tm_hour = p.hour;
    t.tm_min = p.minute;
    t.tm_sec = p.second;
    t.tm_isdst = -1;
    const std::time_t result = std::mktime(&t);
    if (result == static_cast<std::time_t>(-1))
        return false;
    seconds = static_cast<long long>(result);
    return true;
}

bool LocalTimes::unixSeconds(const DosTimeParts &p, long long &seconds)
{
    if (p.year < 0 || p.year > 4000 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.hour > 23
        || p.hour < 0 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59)
        return platform::unixSeconds(p, seconds);
    const std::uint32_t key = ((static_cast<std::uint32_t>(p.year) * 16 + p.month) * 32 + p.day) * 32 + p.hour;
    auto found = FHours.find(key);
    if (found == FHours.end()) {
        if (FHours.size() >= kHeldHours)
            FHours.clear();
        Hour hour;
        long long end = 0;
        hour.steady = platform::unixSeconds({p.year, p.month, p.day, p.hour, 0, 0}, hour.start)
                      && platform::unixSeconds({p.year, p.month, p.day, p.hour, 59, 58}, end)
                      && end - hour.start == 59 * 60 + 58;
        found = FHours.emplace(key, hour).first;
    }
    if (!found->second.steady)
        return platform::unixSeconds(p, seconds);
    seconds = found->second.start + p.minute * 60 + p.second;
    return true;
}

} // namespace sarnith::platform
