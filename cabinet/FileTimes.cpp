#include "cabinet/FileTimes.h"

#include "platform/DosTime.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace sarnith::cabinet {

namespace {

// Enough of a mistyped value to recognise it; a whole file pasted in is not shown.
constexpr std::size_t kShownValue = 40;

std::string refusal(std::string_view value)
{
    std::string shown(value.substr(0, kShownValue));
    if (value.size() > kShownValue)
        shown += "...";
    return std::string(kSourceDateEpochVariable) + " is not a decimal count of seconds since 1970: \"" + shown + "\"";
}

} // namespace

void FileTimes::dosDateTime(long long modified, std::uint16_t &date, std::uint16_t &time) const
{
    if (!ceiling) {
        platform::dosDateTime(modified, date, time);
        return;
    }
    platform::dosDateTime(std::min(modified, *ceiling), date, time, platform::DosClock::Utc);
}

SourceDateEpochError::SourceDateEpochError(std::string_view value) : std::runtime_error(refusal(value)) {}

long long parseSourceDateEpoch(std::string_view value)
{
    if (value.empty())
        throw SourceDateEpochError(value);
    constexpr long long kLatest = std::numeric_limits<long long>::max();
    long long seconds = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            throw SourceDateEpochError(value);
        const int digit = c - '0';
        seconds = seconds > (kLatest - digit) / 10 ? kLatest : seconds * 10 + digit;
    }
    return seconds;
}

FileTimes fileTimesFromEnvironment()
{
    FileTimes times;
    if (const char *value = std::getenv(kSourceDateEpochVariable))
        times.ceiling = parseSourceDateEpoch(value);
    return times;
}

} // namespace sarnith::cabinet
