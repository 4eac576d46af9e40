#include "cabinet/LzxParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sarnith::cabinet::lzx {

namespace {

// Each four-byte hash keeps its latest positions side by side, newest first,
// so a search reads one cache line instead of following a chain through the
// whole window; each entry carries more bits of the hash, so most
// collisions are skipped without reading the window.
constexpr unsigned kBucketBits = 16;
// How many of a bucket's positions to look at, and the shorter look one
// byte ahead once the match in hand is good; a match this long is taken at
// once.
constexpr unsigned kChainDepth = kBucketWays;
constexpr unsigned kGoodLength = 8;
constexpr unsigned kLazyLength = 16;
constexpr unsigned kNiceLength = 48;
// Costs are estimated in sixteenths of a bit, from the symbols the frames
// before chose (a segment's first frame starts from these guesses).
constexpr int kLiteralGuess = 8 * 16;
constexpr int kMatchGuess = 10 * 16;
constexpr int kLengthGuess = 5 * 16;
constexpr int kMostCost = 18 * 16;

constexpr unsigned kHash3Bits = 14;
constexpr std::size_t kPrefetchAhead = 8;

// The hash of four bytes: its top kBucketBits choose the bucket, the bits
// below are the entry's check. The last position of each three-byte start
// is kept apart, for short matches nearby.
inline std::uint64_t hash4(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v * 0x9E3779B97F4A7C15ull;
}

inline std::uint32_t hash3(const std::uint8_t *p)
{
    const std::uint32_t v = p[0] | p[1] << 8 | std::uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - kHash3Bits);
}

inline unsigned matchLength(const std::uint8_t *a, const std::uint8_t *b, unsigned limit)
{
    unsigned n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + static_cast<unsigned>(__builtin_ctzll(x ^ y)) / 8;
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// The cost of each symbol from its count: -log2 of its share, with a little
// for the symbols not seen yet.
void costsFrom(const std::uint32_t *counts, unsigned n, int *costs)
{
    double total = 0;
    for (unsigned i = 0; i < n; ++i)
        total += counts[i];
    total += 0.5 * n;
    for (unsigned i = 0; i < n; ++i) {
        const double bits = std::log2(total / (counts[i] + 0.5));
        costs[i] = std::min(kMostCost, static_cast<int>(bits * 16 + 0.5));
    }
}

} // namespace

void Parser::resetCosts()
{
    std::fill(FLiteralCost, FLiteralCost + kNumChars, kLiteralGuess);
    std::fill(FMainCost, FMainCost + kMaxMainSymbols, kMatchGuess);
    std::fill(FLengthCost, FLengthCost + kLengthSymbols, kLengthGuess);
    std::fill(FMainCount, FMainCount + kMaxMainSymbols, 0);
    std::fill(FLengthCount, FLengthCount + kLengthSymbols, 0);
}

// After each frame: costs from what was chosen, the older frames counting
// half as much as each newer one.
void Parser::updateCosts()
{
    costsFrom(FMainCount, kMaxMainSymbols, FMainCost);
    std::copy(FMainCost, FMainCost + kNumChars, FLiteralCost);
    costsFrom(FLengthCount, kLengthSymbols, FLengthCost);
    for (auto &c : FMainCount)
        c /= 2;
    for (auto &c : FLengthCount)
        c /= 2;
}

int Parser::matchCost(unsigned slot, unsigned length) const
{
    const unsigned header = std::min(length - kMinMatch, 7u);
    int cost = FMainCost[kNumChars + slot * 8 + header] + static_cast<int>(kSlots.extraBits[slot]) * 16;
    if (header == 7)
        cost += FLengthCost[length - 9];
    return cost;
}

int Parser::literalRun(std::size_t at, unsigned length) const
{
    return static_cast<int>(FRunCost[at + length - FFrameStart] - FRunCost[at - FFrameStart]);
}

Parser::Parser(int windowBits)
    : FMaxDistance(maxDistance(windowBits)), FBuckets(std::size_t{1} << kBucketBits),
      FHead3(std::size_t{1} << kHash3Bits)
{
}

std::uint32_t *Parser::bucketOf(std::uint64_t hash)
{
    return FBuckets[hash >> (64 - kBucketBits)].ways;
}

void Parser::insertUpTo(std::size_t at)
{
    const std::size_t last = FSize >= 4 ? FSize - 3 : 0; // a hash needs four bytes
    const std::size_t end = std::min(at, last);
    for (; FInserted < end; ++FInserted) {
        // The bucket a few positions on is fetched early: buckets are
        // scattered over memory, and the search there needs it too.
        if (FInserted + kPrefetchAhead < last)
            __builtin_prefetch(bucketOf(hash4(FData + FInserted + kPrefetchAhead)));
        const std::uint64_t h = hash4(FData + FInserted);
        std::uint32_t *bucket = bucketOf(h);
        std::uint32_t older[kBucketWays];
        std::memcpy(older, bucket, sizeof older);
        std::memcpy(bucket + 1, older, sizeof older - sizeof *older);
        bucket[0] = static_cast<std::uint32_t>((h >> FCheckShift & FCheckMask) << FPositionBits | (FInserted + 1));
        FHead3[hash3(FData + FInserted)] = static_cast<std::int32_t>(FInserted);
    }
    if (FInserted < at)
        FInserted = at;
}

Parser::Match Parser::find(std::size_t at, unsigned limit, unsigned chainDepth)
{
    insertUpTo(at);
    Match best;
    const std::uint8_t *here = FData + at;
    for (unsigned k = 0; k < kRepeats; ++k) {
        const std::uint32_t distance = FRepeats[k];
        if (distance == 0 || distance > at || distance > FMaxDistance)
            continue;
        const unsigned length = matchLength(here, here - distance, limit);
        if (length < kMinMatch)
            continue;
        const int value = literalRun(at, length) - matchCost(k, length);
        if (value > best.value)
            best = Match{length, distance, static_cast<int>(k), value};
    }
    if (limit >= 3 && at + 4 <= FSize) {
        unsigned longest = 2;
        const std::int32_t near = FHead3[hash3(here)];
        if (near >= 0 && at - static_cast<std::size_t>(near) <= std::min<std::uint32_t>(FMaxDistance, 1u << 16)) {
            const std::uint32_t distance = static_cast<std::uint32_t>(at - static_cast<std::size_t>(near));
            const unsigned length = matchLength(here, here - distance, limit);
            if (length >= 3) {
                longest = length;
                const int value = literalRun(at, length) - matchCost(slotOf(distance + 2), length);
                if (value > best.value)
                    best = Match{length, distance, -1, value};
            }
        }
        const std::uint64_t h = hash4(here);
        const std::uint32_t *bucket = bucketOf(h);
        const auto check = static_cast<std::uint32_t>(h >> FCheckShift & FCheckMask);
        const auto positionMask = static_cast<std::uint32_t>((std::uint64_t{1} << FPositionBits) - 1);
        const unsigned depth = longest >= limit ? 0 : chainDepth;
        for (unsigned way = 0; way < depth; ++way) {
            const std::uint32_t entry = bucket[way];
            if ((entry & positionMask) == 0)
                break;
            if (std::uint64_t{entry} >> FPositionBits != check)
                continue;
            const std::size_t candidate = (entry & positionMask) - 1;
            const std::uint32_t distance = static_cast<std::uint32_t>(at - candidate);
            if (distance > FMaxDistance)
                break;
            const std::uint8_t *there = FData + candidate;
            if (there[longest] == here[longest] && there[0] == here[0]) {
                const unsigned length = matchLength(here, there, limit);
                if (length > longest) {
                    longest = length;
                    const int value = literalRun(at, length) - matchCost(slotOf(distance + 2), length);
                    if (value > best.value)
                        best = Match{length, distance, -1, value};
                    if (length >= limit || length >= kNiceLength)
                        break;
                }
            }
        }
    }
    // Insert this position too, so the next search sees it.
    insertUpTo(at + 1);
    return best;
}

void Parser::emitMatch(std::size_t at, const Match &m, Parse &out)
{
    (void)at;
    std::uint32_t formatted;
    int repeat = m.repeat;
    if (repeat < 0) {
        // A distance that equals a repeat offset is cheaper as the repeat.
        for (unsigned k = 0; k < kRepeats; ++k)
            if (FRepeats[k] == m.distance) {
                repeat = static_cast<int>(k);
                break;
            }
    }
    if (repeat >= 0) {
        formatted = static_cast<std::uint32_t>(repeat);
        std::swap(FRepeats[0], FRepeats[static_cast<unsigned>(repeat)]);
    } else {
        formatted = m.distance + 2;
        FRepeats[2] = FRepeats[1];
        FRepeats[1] = FRepeats[0];
        FRepeats[0] = m.distance;
    }
    const unsigned slot = slotOf(formatted);
    const unsigned header = std::min(m.length - kMinMatch, 7u);
    Token t;
    t.main = static_cast<std::uint16_t>(kNumChars + slot * 8 + header);
    t.lengthSymbol = header == 7 ? static_cast<std::uint16_t>(m.length - 9 + 1) : 0;
    t.footer = formatted - kSlots.base[slot];
    out.tokens.push_back(t);
    ++FMainCount[t.main];
    if (t.lengthSymbol)
        ++FLengthCount[t.lengthSymbol - 1];
}

void Parser::parse(const std::uint8_t *data, std::size_t size, std::size_t start, const Repeats &repeats, Parse &out)
{
    out.tokens.clear();
    out.frameEnds.clear();
    out.frameRepeats.clear();
    out.tokens.reserve(size - start);
    FData = data;
    FSize = size;
    FInserted = 0;
    FRepeats = repeats;
    // Entries hold position + 1 (0: empty) in the low bits, the check above.
    FPositionBits = 1;
    while ((std::size_t{1} << FPositionBits) <= size)
        ++FPositionBits;
    FCheckMask = FPositionBits >= 32 ? 0 : (std::uint32_t{1} << (32 - FPositionBits)) - 1;
    FCheckShift = 64 - kBucketBits - (32 - std::min(FPositionBits, 32u));
    std::fill(FBuckets.begin(), FBuckets.end(), Bucket{});
    std::fill(FHead3.begin(), FHead3.end(), -1);
    resetCosts();
    std::size_t at = start;
    while (at < size) {
        const std::size_t frameEnd = std::min(size, (at / kFrameSize + 1) * kFrameSize);
        // What the frame's bytes would cost as literals, as running sums.
        FFrameStart = at;
        FRunCost.resize(frameEnd - at + 1);
        FRunCost[0] = 0;
        for (std::size_t i = at; i < frameEnd; ++i)
            FRunCost[i - at + 1] = FRunCost[i - at] + FLiteralCost[data[i]];
        auto limitAt = [frameEnd](std::size_t p) {
            return static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, frameEnd - p));
        };
        Match current = find(at, limitAt(at), kChainDepth);
        while (at < frameEnd) {
            if (current.length == 0) {
                out.tokens.push_back(Token{data[at], 0, 0});
                ++FMainCount[data[at]];
                ++at;
                if (at < frameEnd)
                    current = find(at, limitAt(at), kChainDepth);
                continue;
            }
            if (current.length < kLazyLength && at + 1 < frameEnd) {
                const unsigned depth = current.length >= kGoodLength ? kChainDepth / 4 : kChainDepth;
                const Match next = find(at + 1, limitAt(at + 1), depth);
                if (next.value > current.value) {
                    out.tokens.push_back(Token{data[at], 0, 0});
                    ++FMainCount[data[at]];
                    ++at;
                    current = next;
                    continue;
                }
            }
            emitMatch(at, current, out);
            at += current.length;
            if (at < frameEnd)
                current = find(at, limitAt(at), kChainDepth);
        }
        updateCosts();
        out.frameEnds.push_back(out.tokens.size());
        out.frameRepeats.push_back(FRepeats);
    }
}

} // namespace sarnith::cabinet::lzx
