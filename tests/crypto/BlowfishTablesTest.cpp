#include "crypto/BlowfishTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace sarnith;
using namespace sarnith::crypto;

namespace {

// Fixed-point numbers with one integer word and the rest fraction, base 2^32,
// most significant word first: enough to compute pi by Machin's formula.
using Fixed = std::vector<std::uint32_t>;

void divide(Fixed &a, std::uint32_t d, std::size_t from)
{
    std::uint64_t rem = 0;
    for (std::size_t i = from; i < a.size(); ++i) {
        const std::uint64_t cur = rem << 32 | a[i];
        a[i] = static_cast<std::uint32_t>(cur / d);
        rem = cur % d;
    }
}

void add(Fixed &a, const Fixed &b)
{
    std::uint64_t carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const std::uint64_t s = std::uint64_t(a[i]) + b[i] + carry;
        a[i] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
    }
}

void subtract(Fixed &a, const Fixed &b)
{
    std::int64_t borrow = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        std::int64_t s = std::int64_t(a[i]) - b[i] - borrow;
        borrow = s < 0;
        a[i] = static_cast<std::uint32_t>(s + (borrow ? (std::int64_t(1) << 32) : 0));
    }
}

void multiply(Fixed &a, std::uint32_t m)
{
    std::uint64_t carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const std::uint64_t p = std::uint64_t(a[i]) * m + carry;
        a[i] = static_cast<std::uint32_t>(p);
        carry = p >> 32;
    }
}

// arctan(1/x) = 1/x - 1/(3x^3) + 1/(5x^5) - ...
Fixed arctanInverse(std::uint32_t x, std::size_t words)
{
    Fixed power(words, 0), sum(words, 0), term(words, 0);
    power[0] = 1;
    divide(power, x, 0);
    sum = power;
    std::size_t first = 0; // leading zero words of `power` need no division
    for (std::uint32_t n = 3, sign = 1;; n += 2, sign ^= 1) {
        divide(power, x * x, first);
        while (first < words && power[first] == 0)
            ++first;
        if (first == words)
            break;
        term = power;
        divide(term, n, first);
        if (sign)
            subtract(sum, term);
        else
            add(sum, term);
    }
    return sum;
}

} // namespace

// One wrong word in the tables would give a cipher that agrees with nothing
// else; recompute every word from pi itself.
TEST(BlowfishTables, AreTheHexDigitsOfPi)
{
    constexpr std::size_t kTableWords = 18 + 1024, kGuard = 4;
    const std::size_t words = 1 + kTableWords + kGuard;
    Fixed pi = arctanInverse(5, words);
    multiply(pi, 16);
    Fixed second = arctanInverse(239, words);
    multiply(second, 4);
    subtract(pi, second);

    ASSERT_EQ(pi[0], 3u);
    for (std::size_t i = 0; i < 18; ++i)
        EXPECT_EQ(kBlowfishInitP[i], pi[1 + i]) << "P[" << i << "]";
    for (std::size_t box = 0; box < 4; ++box)
        for (std::size_t i = 0; i < 256; ++i)
            EXPECT_EQ(kBlowfishInitS[box][i], pi[1 + 18 + 256 * box + i]) << "S" << box << "[" << i << "]";
    EXPECT_EQ(kBlowfishInitP[0], 0x243F6A88u);
    EXPECT_EQ(kBlowfishInitS[0][0], 0xD1310BA6u);
}
