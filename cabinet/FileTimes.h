#pragma once

// The time a cabinet stores for each file. Normally its last-write time on
// the local clock. Under SOURCE_DATE_EPOCH (the reproducible-builds
// convention: a decimal count of seconds since 1970) no stored time is later
// than that moment, and every time is read in UTC, so that the same files give
// the same cabinet in any time zone and after any fresh checkout.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace sarnith::cabinet {

inline constexpr char kSourceDateEpochVariable[] = "SOURCE_DATE_EPOCH";

struct FileTimes {
    // Set: the latest time stored, and UTC; none: local times as they are.
    std::optional<long long> ceiling;

    // The DOS date and time stored for a file last written at `modified`
    // (seconds since 1970); the format's first day, 1 January 1980, for
    // anything earlier.
    void dosDateTime(long long modified, std::uint16_t &date, std::uint16_t &time) const;
};

// A value of SOURCE_DATE_EPOCH that is not a decimal count of seconds; the
// text names the variable and shows the value.
class SourceDateEpochError : public std::runtime_error {
public:
    explicit SourceDateEpochError(std::string_view value);
};

// The count of seconds `value` holds: one or more decimal digits and nothing
// else (no sign, blank or fraction); a count past what a time can hold is that
// largest time. Throws SourceDateEpochError for anything else.
long long parseSourceDateEpoch(std::string_view value);

// The rule the environment asks for: a ceiling when SOURCE_DATE_EPOCH is set
// (even to an empty text, which is refused), none otherwise.
FileTimes fileTimesFromEnvironment();

} // namespace sarnith::cabinet
