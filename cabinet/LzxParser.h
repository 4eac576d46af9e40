#pragma once

// The LZX encoder's match finding and parsing: hash buckets over the window,
// the three repeat offsets tried first, and lazy evaluation one byte ahead,
// choosing between matches by their cost in bits, estimated from the
// symbols the frames before chose.

#include "cabinet/Lzx.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sarnith::cabinet::lzx {

// A literal (main < 256) or a match: its main symbol, its length symbol
// (when the main symbol's length header is 7) and its offset footer.
struct Token {
    std::uint16_t main = 0;
    std::uint16_t lengthSymbol = 0; // + 1; 0: none
    std::uint32_t footer = 0;
};

// The repeat offsets; 0 stands for one the encoder cannot know (a segment
// that begins inside a stream starts with all three unknown).
using Repeats = std::array<std::uint32_t, kRepeats>;

// What one segment parses into: its tokens, and per frame the end of the
// frame's tokens and the repeat offsets after them.
struct Parse {
    std::vector<Token> tokens;
    std::vector<std::size_t> frameEnds;
    std::vector<Repeats> frameRepeats;
};

// The input length a token stands for.
inline unsigned tokenLength(const Token &t)
{
    if (t.main < kNumChars)
        return 1;
    const unsigned header = (t.main - kNumChars) & 7;
    return header == 7 ? t.lengthSymbol - 1 + 9 : header + 2;
}

// Positions kept per hash bucket by the match finder.
constexpr unsigned kBucketWays = 16;

class Parser {
public:
    explicit Parser(int windowBits);

    // Parses data[start, size): data[0, start) is history the reader already
    // holds, and data[0] starts a frame. Matches never cross a frame's end.
    void parse(const std::uint8_t *data, std::size_t size, std::size_t start, const Repeats &repeats, Parse &out);

private:
    struct Match {
        unsigned length = 0;
        std::uint32_t distance = 0;
        int repeat = -1;
        int value = 0; // bits saved against literals, in sixteenths
    };

    Match find(std::size_t at, unsigned limit, unsigned chainDepth);
    void insertUpTo(std::size_t at);
    std::uint32_t *bucketOf(std::uint64_t hash);
    void emitMatch(std::size_t at, const Match &m, Parse &out);
    void resetCosts();
    void updateCosts();
    int matchCost(unsigned slot, unsigned length) const;
    int literalRun(std::size_t at, unsigned length) const;

    std::uint32_t FMaxDistance;
    const std::uint8_t *FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FInserted = 0;
    Repeats FRepeats{};
    // A bucket fills one cache line.
    struct alignas(64) Bucket {
        std::uint32_t ways[kBucketWays];
    };
    std::vector<Bucket> FBuckets;
    unsigned FPositionBits = 32;
    unsigned FCheckShift = 0;
    std::uint32_t FCheckMask = 0;
    std::vector<std::int32_t> FHead3;

    // The estimated costs, and the counts they come from.
    int FLiteralCost[kNumChars];
    int FMainCost[kMaxMainSymbols];
    int FLengthCost[kLengthSymbols];
    std::uint32_t FMainCount[kMaxMainSymbols];
    std::uint32_t FLengthCount[kLengthSymbols];
    std::size_t FFrameStart = 0;
    std::vector<std::int64_t> FRunCost;
};

} // namespace sarnith::cabinet::lzx
