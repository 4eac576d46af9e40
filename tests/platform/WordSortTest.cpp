#include "platform/WordSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using sarnith::platform::compareWordSort;
using sarnith::platform::wordSortLess;

TEST(WordSort, OrdersLikeTheFileList)
{
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"a.txt", "b.txt", -1}, {"b.txt", "a.txt", 1}, {"a.txt", "a.txt", 0},
        {"a.txt", "A.txt", -1},                       // lowercase first on a tie of letters
        {"A.txt", "b.txt", -1},                       // case matters only after the letters
        {"abc", "ab", 1},       {"co-op", "coop", 1}, // the hyphen is ignored until everything else ties
        {"coop", "cop", -1},    {"co-op", "cop", -1},  {"file10", "file9", -1}, // digit by digit, not by value
        {"_x", "1x", -1},                                                       // symbols before digits
        {"9x", "ax", -1},                                                       // digits before letters
        {"", "a", -1},
    };
    for (const auto &c : cases) {
        int got = compareWordSort(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " vs " << c.b;
        int back = compareWordSort(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(WordSort, IsATotalOrderOverMixedNames)
{
    std::vector<std::string> names = {
        "c.txt",  "a.txt", "B.txt",    "b.txt", "a-b.txt", "ab.txt", "\xc3\xa9t\xc3\xa9.txt",
        "10.dat", "9.dat", "\xff\xfe", "_"};
    std::sort(names.begin(), names.end(), wordSortLess);
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        EXPECT_LT(compareWordSort(names[i], names[i + 1]), 0) << names[i] << " / " << names[i + 1];
    EXPECT_EQ(names.front(), "_");
}
