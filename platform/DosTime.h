#pragma once

#include <cstdint>
#include <unordered_map>

namespace sarnith::platform {

// Where a DOS date and time are read: on the local clock, or in UTC, which
// gives the same fields in every time zone.
enum class DosClock {
    Local,
    Utc
};

// A time as a DOS date and time (1980 to 2107, two-second steps; earlier or
// later times are clamped).
void dosDateTime(long long unixSeconds, std::uint16_t &date, std::uint16_t &time, DosClock clock = DosClock::Local);

// The fields of a DOS date and time as stored, not checked: a month may be 0.
struct DosTimeParts {
    int year = 1980, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};
DosTimeParts dosTimeParts(std::uint16_t date, std::uint16_t time);

// The local time the fields name, in seconds since 1970; false when they
// name none (a month 0 or 13, a minute 60, a time the system cannot place).
bool unixSeconds(const DosTimeParts &parts, long long &seconds);

// unixSeconds() for the many stamps of one extraction. The system looks its
// time zone up again on every conversion, a file status call each time; here
// each hour is placed once, and a stamp in an hour the clock does not change
// in is counted from its start (the same answer). An hour the clock changes
// in is converted stamp by stamp. One thread at a time.
class LocalTimes {
public:
    bool unixSeconds(const DosTimeParts &parts, long long &seconds);

private:
    struct Hour {
        bool steady = false;
        long long start = 0;
    };
    static constexpr std::size_t kHeldHours = 4096;
    std::unordered_map<std::uint32_t, Hour> FHours;
};

} // namespace sarnith::platform
