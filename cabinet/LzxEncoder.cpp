#include "cabinet/LzxEncoder.h"

#include "cabinet/LzxHuffman.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sarnith::cabinet::lzx {

namespace {

// Bits go out most significant first in 16-bit little-endian words.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t> &out) : FOut(out) {}

    void put(std::uint32_t bits, unsigned count)
    {
        FBits = (FBits << count) | bits;
        FCount += count;
        while (FCount >= 16) {
            FCount -= 16;
            const auto word = static_cast<std::uint16_t>(FBits >> FCount);
            FOut.push_back(static_cast<std::uint8_t>(word));
            FOut.push_back(static_cast<std::uint8_t>(word >> 8));
        }
    }
    bool aligned() const { return FCount == 0; }
    void align()
    {
        if (FCount)
            put(0, 16 - FCount);
    }
    // Only on a 16-bit boundary.
    void bytes(const std::uint8_t *p, std::size_t n) { FOut.insert(FOut.end(), p, p + n); }

private:
    std::vector<std::uint8_t> &FOut;
    std::uint64_t FBits = 0;
    unsigned FCount = 0;
};

struct BitCounter {
    std::uint64_t bits = 0;
    void put(std::uint32_t, unsigned count) { bits += count; }
};

// A tree's lengths as changes against the previous ones, through a pretree
// of 20 symbols: 0..16 a change modulo 17, 17 and 18 runs of zeros.
template <class Sink>
void writeTree(Sink &out, const std::uint8_t *previous, const std::uint8_t *next, unsigned count)
{
    struct Item {
        std::uint8_t symbol, extraBits, extra;
    };
    std::vector<Item> items;
    items.reserve(count);
    std::uint32_t freq[kPretreeSymbols] = {};
    for (unsigned i = 0; i < count;) {
        if (next[i] == 0) {
            unsigned run = 1;
            while (i + run < count && next[i + run] == 0)
                ++run;
            if (run >= 4) {
                while (run >= 20) {
                    const unsigned n = std::min(run, 51u);
                    items.push_back({18, 5, static_cast<std::uint8_t>(n - 20)});
                    ++freq[18];
                    i += n;
                    run -= n;
                }
                if (run >= 4) {
                    items.push_back({17, 4, static_cast<std::uint8_t>(run - 4)});
                    ++freq[17];
                    i += run;
                }
                continue;
            }
        }
        const auto change = static_cast<std::uint8_t>((previous[i] + 17 - next[i]) % 17);
        items.push_back({change, 0, 0});
        ++freq[change];
        ++i;
    }
    std::uint8_t lengths[kPretreeSymbols];
    std::uint16_t codes[kPretreeSymbols];
    codeLengths(freq, kPretreeSymbols, kMaxPretreeLength, lengths);
    canonicalCodes(lengths, kPretreeSymbols, codes);
    for (unsigned s = 0; s < kPretreeSymbols; ++s)
        out.put(lengths[s], 4);
    for (const Item &item : items) {
        out.put(codes[item.symbol], lengths[item.symbol]);
        if (item.extraBits)
            out.put(item.extra, item.extraBits);
    }
}

template <class Sink>
void writeTrees(Sink &out, const TreeLengths &previous, const std::uint8_t *main, const std::uint8_t *length,
                unsigned mainSymbols)
{
    writeTree(out, previous.main, main, kNumChars);
    writeTree(out, previous.main + kNumChars, main + kNumChars, mainSymbols - kNumChars);
    writeTree(out, previous.length, length, kLengthSymbols);
}

// A frame's bits beyond this and the block goes uncompressed: a frame must
// stay within what readers take, trees included.
constexpr std::uint64_t kFrameBitLimit = (kMaxFrameOutput - 3000) * 8;

} // namespace

struct SegmentEncoder::Stats {
    std::uint32_t main[kMaxMainSymbols] = {};
    std::uint32_t length[kLengthSymbols] = {};
    std::uint32_t aligned[kAlignedSymbols] = {};
    std::uint64_t footerBits = 0;
    std::uint64_t alignedFooters = 0;

    void add(const Stats &o)
    {
        for (unsigned i = 0; i < kMaxMainSymbols; ++i)
            main[i] += o.main[i];
        for (unsigned i = 0; i < kLengthSymbols; ++i)
            length[i] += o.length[i];
        for (unsigned i = 0; i < kAlignedSymbols; ++i)
            aligned[i] += o.aligned[i];
        footerBits += o.footerBits;
        alignedFooters += o.alignedFooters;
    }

    // Bits of the tokens under the given lengths.
    std::uint64_t bits(const Block &b, unsigned mainSymbols) const;
};

SegmentEncoder::SegmentEncoder(int windowBits)
    : FWindowBits(windowBits), FMainSymbols(kNumChars + 8 * positionSlots(windowBits)), FParser(windowBits)
{
}

std::size_t SegmentEncoder::frameInput(std::size_t frame) const
{
    const std::size_t segment = FInput.size - FInput.history;
    return std::min(kFrameSize, segment - frame * kFrameSize);
}

namespace {

double entropyBits(const std::uint32_t *freq, unsigned count)
{
    double total = 0;
    unsigned used = 0;
    for (unsigned i = 0; i < count; ++i)
        if (freq[i]) {
            total += freq[i];
            ++used;
        }
    double bits = used * 4.0; // roughly what the tree costs
    for (unsigned i = 0; i < count; ++i)
        if (freq[i])
            bits += freq[i] * std::log2(total / freq[i]);
    return bits;
}

} // namespace

void SegmentEncoder::chooseBlocks(const std::vector<Stats> &frames)
{
    // Neighbouring frames share a block while one tree for both is estimated
    // to cost less than a tree for each.
    auto estimate = [this](const Stats &s) {
        return entropyBits(s.main, FMainSymbols) + entropyBits(s.length, kLengthSymbols) + double(s.footerBits) + 150.0;
    };
    FBlocks.clear();
    Stats current = frames[0];
    double currentBits = estimate(current);
    FBlocks.push_back(Block{});
    FBlocks.back().firstFrame = 0;
    FBlocks.back().frames = 1;
    for (std::size_t f = 1; f < frames.size(); ++f) {
        Stats merged = current;
        merged.add(frames[f]);
        const double mergedBits = estimate(merged);
        const double alone = estimate(frames[f]);
        if (mergedBits <= currentBits + alone) {
            current = merged;
            currentBits = mergedBits;
            ++FBlocks.back().frames;
        } else {
            current = frames[f];
            currentBits = alone;
            FBlocks.push_back(Block{});
            FBlocks.back().firstFrame = f;
            FBlocks.back().frames = 1;
        }
    }
}

std::uint64_t SegmentEncoder::Stats::bits(const Block &b, unsigned mainSymbols) const
{
    std::uint64_t total = footerBits;
    for (unsigned i = 0; i < mainSymbols; ++i)
        total += std::uint64_t(main[i]) * b.mainLengths[i];
    for (unsigned i = 0; i < kLengthSymbols; ++i)
        total += std::uint64_t(length[i]) * b.lengthLengths[i];
    if (b.type == kAligned) {
        total -= 3 * alignedFooters;
        for (unsigned i = 0; i < kAlignedSymbols; ++i)
            total += std::uint64_t(aligned[i]) * b.alignedLengths[i];
    }
    return total;
}

void SegmentEncoder::planBlock(Block &block, const std::vector<Stats> &frames, const TreeLengths &previous)
{
    Stats sum;
    std::size_t input = 0;
    for (std::size_t f = block.firstFrame; f < block.firstFrame + block.frames; ++f) {
        sum.add(frames[f]);
        input += frameInput(f);
    }
    // Readers undo the call translation only once the E8 literal has a code.
    sum.main[0xE8] = std::max<std::uint32_t>(sum.main[0xE8], 1);
    codeLengths(sum.main, FMainSymbols, kMaxCodeLength, block.mainLengths);
    codeLengths(sum.length, kLengthSymbols, kMaxCodeLength, block.lengthLengths);
    codeLengths(sum.aligned, kAlignedSymbols, kMaxAlignedLength, block.alignedLengths);

    BitCounter trees;
    writeTrees(trees, previous, block.mainLengths, block.lengthLengths, FMainSymbols);
    block.type = kVerbatim;
    const std::uint64_t verbatim = trees.bits + sum.bits(block, FMainSymbols);
    block.type = kAligned;
    const std::uint64_t aligned = trees.bits + 3 * kAlignedSymbols + sum.bits(block, FMainSymbols);
    block.type = aligned < verbatim ? kAligned : kVerbatim;
    const std::uint64_t uncompressed = 16 + 12 * 8 + 8 * (input + (input & 1));
    bool fits = true;
    for (std::size_t f = block.firstFrame; f < block.firstFrame + block.frames; ++f)
        fits = fits && frames[f].bits(block, FMainSymbols) <= kFrameBitLimit;
    if (!fits || uncompressed <= std::min(verbatim, aligned))
        block.type = kUncompressed;
}

void SegmentEncoder::plan(const SegmentInput &input)
{
    FInput = input;
    const Repeats start = input.streamStart ? Repeats{1, 1, 1} : Repeats{0, 0, 0};
    FParser.parse(input.data, input.size, input.history, start, FParse);

    std::vector<Stats> frames(FParse.frameEnds.size());
    std::size_t token = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        Stats &s = frames[f];
        for (; token < FParse.frameEnds[f]; ++token) {
            const Token &t = FParse.tokens[token];
            ++s.main[t.main];
            if (t.main < kNumChars)
                continue;
            if (t.lengthSymbol)
                ++s.length[t.lengthSymbol - 1];
            const unsigned extra = kSlots.extraBits[(t.main - kNumChars) >> 3];
            s.footerBits += extra;
            if (extra >= 3) {
                ++s.aligned[t.footer & 7];
                ++s.alignedFooters;
            }
        }
    }
    FBlocks.clear();
    FHasTrees = false;
    if (frames.empty())
        return;
    chooseBlocks(frames);
    TreeLengths previous; // the stream's start, or a guess
    for (Block &block : FBlocks) {
        planBlock(block, frames, previous);
        if (block.type != kUncompressed) {
            std::memcpy(previous.main, block.mainLengths, sizeof previous.main);
            std::memcpy(previous.length, block.lengthLengths, sizeof previous.length);
            FHasTrees = true;
        }
    }
    FLast = previous;
}

void SegmentEncoder::emit(const TreeLengths &before, std::vector<std::uint8_t> &out,
                          std::vector<std::size_t> &frameEnds)
{
    BitWriter w(out);
    if (FInput.streamStart) {
        w.put(1, 1);
        w.put(kE8TranslationSize >> 16, 16);
        w.put(kE8TranslationSize & 0xFFFF, 16);
    }
    TreeLengths previous = before;
    const std::uint8_t *segment = FInput.data + FInput.history;
    std::size_t token = 0;
    for (const Block &block : FBlocks) {
        const std::size_t lastFrame = block.firstFrame + block.frames - 1;
        std::size_t size = 0;
        for (std::size_t f = block.firstFrame; f <= lastFrame; ++f)
            size += frameInput(f);
        w.put(block.type, 3);
        w.put(static_cast<std::uint32_t>(size >> 8), 16);
        w.put(static_cast<std::uint32_t>(size & 0xFF), 8);
        if (block.type == kUncompressed) {
            // One to sixteen bits of padding, then the repeat offsets the
            // reader takes on, then the bytes.
            if (w.aligned())
                w.put(0, 16);
            else
                w.align();
            for (std::uint32_t r : FParse.frameRepeats[lastFrame]) {
                const std::uint32_t v = r ? r : 1;
                const std::uint8_t le[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
                w.bytes(le, 4);
            }
            for (std::size_t f = block.firstFrame; f <= lastFrame; ++f) {
                w.bytes(segment + f * kFrameSize, frameInput(f));
                if (f == lastFrame && (size & 1))
                    out.push_back(0);
                frameEnds.push_back(out.size());
            }
            token = FParse.frameEnds[lastFrame];
            continue;
        }
        const bool alignedBlock = block.type == kAligned;
        if (alignedBlock)
            for (unsigned i = 0; i < kAlignedSymbols; ++i)
                w.put(block.alignedLengths[i], 3);
        writeTrees(w, previous, block.mainLengths, block.lengthLengths, FMainSymbols);
        std::memcpy(previous.main, block.mainLengths, sizeof previous.main);
        std::memcpy(previous.length, block.lengthLengths, sizeof previous.length);
        std::uint16_t mainCodes[kMaxMainSymbols], lengthCodes[kLengthSymbols], alignedCodes[kAlignedSymbols];
        canonicalCodes(block.mainLengths, FMainSymbols, mainCodes);
        canonicalCodes(block.lengthLengths, kLengthSymbols, lengthCodes);
        canonicalCodes(block.alignedLengths, kAlignedSymbols, alignedCodes);
        for (std::size_t f = block.firstFrame; f <= lastFrame; ++f) {
            for (; token < FParse.frameEnds[f]; ++token) {
                const Token &t = FParse.tokens[token];
                w.put(mainCodes[t.main], block.mainLengths[t.main]);
                if (t.main < kNumChars)
                    continue;
                if (t.lengthSymbol)
                    w.put(lengthCodes[t.lengthSymbol - 1], block.lengthLengths[t.lengthSymbol - 1]);
                const unsigned extra = kSlots.extraBits[(t.main - kNumChars) >> 3];
                if (alignedBlock && extra >= 3) {
                    if (extra > 3)
                        w.put(t.footer >> 3, extra - 3);
                    w.put(alignedCodes[t.footer & 7], block.alignedLengths[t.footer & 7]);
                } else if (extra) {
                    w.put(t.footer, extra);
                }
            }
            // Every frame ends on a 16-bit boundary.
            w.align();
            frameEnds.push_back(out.size());
        }
    }
}

} // namespace sarnith::cabinet::lzx
