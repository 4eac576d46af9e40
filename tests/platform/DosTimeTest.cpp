#include "platform/DosTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace sarnith::platform {
namespace {

// Sets TZ for the test's lifetime, and back afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            FOld = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (FOld)
            ::setenv("TZ", FOld->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> FOld;
};

// The hours kept per extraction place every stamp where the system's own
// conversion does, through changes of the clock by an hour and by half an
// hour, and past the number of hours kept.
TEST(LocalTimes, AgreeWithTheSystemThroughAYearOfClockChanges)
{
    for (const char *zone : {"UTC0", "Europe/Berlin", "Australia/Lord_Howe", "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        LocalTimes times;
        int compared = 0;
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day)
                for (int minuteOfDay = 0; minuteOfDay < 24 * 60; minuteOfDay += 7) {
                    const DosTimeParts parts{2026, month, day, minuteOfDay / 60, minuteOfDay % 60, (day * 2) % 60};
                    long long expected = 0, got = 0;
                    const bool known = unixSeconds(parts, expected);
                    ASSERT_EQ(times.unixSeconds(parts, got), known) << month << "-" << day << " " << minuteOfDay;
                    if (known) {
                        ASSERT_EQ(got, expected) << month << "-" << day << " " << minuteOfDay;
                    }
                    ++compared;
                }
        EXPECT_GT(compared, 12 * 28 * 200);
    }
}

TEST(LocalTimes, RefuseWhatNamesNoTime)
{
    ZoneScope scope("UTC0");
    LocalTimes times;
    long long seconds = 0;
    for (const DosTimeParts &parts :
         {DosTimeParts{2026, 0, 1, 0, 0, 0}, DosTimeParts{2026, 13, 1, 0, 0, 0}, DosTimeParts{2026, 1, 0, 0, 0, 0},
          DosTimeParts{2026, 1, 1, 24, 0, 0}, DosTimeParts{2026, 1, 1, 0, 60, 0}, DosTimeParts{2026, 1, 1, 0, 0, 62}})
        EXPECT_FALSE(times.unixSeconds(parts, seconds));
    ASSERT_TRUE(times.unixSeconds({2026, 1, 2, 3, 4, 6}, seconds));
    EXPECT_EQ(seconds, 1767323046);
}

} // namespace
} // namespace sarnith::platform
