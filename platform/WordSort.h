#pragma once

#include <string_view>

namespace sarnith::platform {

// The file list's order: a case-sensitive "word sort" in the manner of the
// Windows string comparison. Letters compare without regard to case first
// (symbols < digits < letters), hyphens and apostrophes are ignored at that
// level; ties go to the lowercase letter, then to plain byte order. Returns a
// negative number, zero or a positive number; zero only for equal strings.
int compareWordSort(std::string_view a, std::string_view b);

inline bool wordSortLess(std::string_view a, std::string_view b)
{
    return compareWordSort(a, b) < 0;
}

} // namespace sarnith::platform
