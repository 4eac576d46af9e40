#include "platform/WordSort.h"

#include <cstdint>

namespace sarnith::platform {

namespace {

// Decodes one UTF-8 sequence at `i`, advancing `i`; malformed bytes stand for themselves.
char32_t nextCodePoint(std::string_view s, std::size_t &i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + extra >= s.size()) {
        ++i;
        return c;
    }
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = byte(i + k);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += extra + 1;
    return cp;
}

bool ignoredAtFirstLevel(char32_t c)
{
    return c == U'-' || c == U'\'';
}

// Primary weight: symbols, then digits, then letters (case folded), then the rest.
std::uint64_t primaryWeight(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return (1ull << 32) | c;
    if (c >= U'A' && c <= U'Z')
        return (2ull << 32) | (c + 32);
    if (c >= U'a' && c <= U'z')
        return (2ull << 32) | c;
    if (c < 0x80)
        return c;
    return (3ull << 32) | c;
}

bool isUpper(char32_t c)
{
    return c >= U'A' && c <= U'Z';
}

} // namespace

int compareWordSort(std::string_view a, std::string_view b)
{
    // Level one: letters without case, ignoring hyphens and apostrophes.
    // Level two remembers the first difference of case along the way.
    int caseDifference = 0;
    std::size_t i = 0, j = 0;
    for (;;) {
        char32_t ca = 0, cb = 0;
        bool haveA = false, haveB = false;
        while (i < a.size()) {
            ca = nextCodePoint(a, i);
            if (!ignoredAtFirstLevel(ca)) {
                haveA = true;
                break;
            }
        }
        while (j < b.size()) {
            cb = nextCodePoint(b, j);
            if (!ignoredAtFirstLevel(cb)) {
                haveB = true;
                break;
            }
        }
        if (!haveA || !haveB) {
            if (haveA != haveB)
                return haveA ? 1 : -1;
            break;
        }
        std::uint64_t wa = primaryWeight(ca), wb = primaryWeight(cb);
        if (wa != wb)
            return wa < wb ? -1 : 1;
        if (caseDifference == 0 && isUpper(ca) != isUpper(cb))
            caseDifference = isUpper(ca) ? 1 : -1;
    }
    if (caseDifference != 0)
        return caseDifference;
    // Level three: the name with fewer hyphens and apostrophes comes first.
    auto ignored = [](std::string_view s) {
        std::size_t n = 0;
        for (char c : s)
            n += c == '-' || c == '\'';
        return n;
    };
    std::size_t ia = ignored(a), ib = ignored(b);
    if (ia != ib)
        return ia < ib ? -1 : 1;
    int plain = a.compare(b);
    return plain < 0 ? -1 : plain > 0 ? 1 : 0;
}

} // namespace sarnith::platform
