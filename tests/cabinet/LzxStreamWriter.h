#pragma once

// LZX streams written field by field in the tests, as the format lays them
// out, for the decoder's hand-checked and damaged streams.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sarnith::test::lzxstream {

// An LZX stream as the format lays it out: bits most significant first,
// in 16-bit little-endian words; the stored bytes of a stored block as bytes.
class Stream {
public:
    Stream &bits(std::uint32_t value, unsigned count)
    {
        for (unsigned i = count; i-- > 0;) {
            FWord = static_cast<std::uint16_t>(FWord << 1 | ((value >> i) & 1));
            if (++FCount == 16) {
                FBytes += static_cast<char>(FWord & 0xFF);
                FBytes += static_cast<char>(FWord >> 8);
                FWord = 0;
                FCount = 0;
            }
        }
        return *this;
    }
    Stream &align() { return FCount ? bits(0, 16 - FCount) : *this; }
    Stream &bytes(const std::string &raw)
    {
        FBytes += raw;
        return *this;
    }
    Stream &blockHeader(unsigned type, std::uint32_t size)
    {
        return bits(type, 3).bits(size >> 8, 16).bits(size & 0xFF, 8);
    }
    // A tree's lengths against all-zero ones before: a pretree of 12 codes
    // of 4 bits (0-11) and 8 of 5 (12-19); zeros in runs (17, 18), four or
    // more equal lengths as a run of one change (19), each other as a change.
    Stream &lengths(const std::vector<std::uint8_t> &lengths)
    {
        for (unsigned s = 0; s < 20; ++s)
            bits(s < 12 ? 4 : 5, 4);
        auto symbol = [this](unsigned s) { s < 12 ? bits(s, 4) : bits(24 + s - 12, 5); };
        for (std::size_t i = 0; i < lengths.size();) {
            std::size_t run = 1;
            while (i + run < lengths.size() && lengths[i + run] == lengths[i])
                ++run;
            if (lengths[i] == 0 && run >= 20) {
                run = std::min<std::size_t>(run, 51);
                symbol(18);
                bits(static_cast<std::uint32_t>(run - 20), 5);
            } else if (lengths[i] == 0 && run >= 4) {
                symbol(17);
                bits(static_cast<std::uint32_t>(run - 4), 4);
            } else if (run >= 4) {
                run = std::min<std::size_t>(run, 5);
                symbol(19);
                bits(static_cast<std::uint32_t>(run - 4), 1);
                symbol((17 - lengths[i]) % 17);
            } else {
                run = 1;
                symbol((17 - lengths[i]) % 17);
            }
            i += run;
        }
        return *this;
    }
    // Bits written so far.
    std::size_t bitCount() const { return 8 * FBytes.size() + FCount; }
    std::string take()
    {
        align();
        return std::move(FBytes);
    }

private:
    std::string FBytes;
    std::uint16_t FWord = 0;
    unsigned FCount = 0;
};

constexpr unsigned kMain15 = 256 + 8 * 30; // main tree symbols of a 2^15 window

inline std::vector<std::uint8_t> treeOf(unsigned symbols, const std::vector<std::pair<unsigned, std::uint8_t>> &used)
{
    std::vector<std::uint8_t> lengths(symbols, 0);
    for (const auto &[symbol, length] : used)
        lengths[symbol] = length;
    return lengths;
}

// The main and length trees of a verbatim or aligned block.
inline void trees(Stream &s, const std::vector<std::uint8_t> &main, const std::vector<std::uint8_t> &length)
{
    s.lengths({main.begin(), main.begin() + 256});
    s.lengths({main.begin() + 256, main.end()});
    s.lengths(length);
}

inline std::string le32(std::uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

} // namespace sarnith::test::lzxstream
