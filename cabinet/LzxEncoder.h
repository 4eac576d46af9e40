#pragma once

// One segment of an LZX stream: whole frames, parsed into tokens, cut into
// blocks, each block verbatim, aligned or uncompressed by its cost, and
// written as bits. Segments of one stream can be encoded on different
// threads: a segment needs from the one before it only the tree lengths its
// last block left behind, and only when it writes its bits, after the
// parsing that takes the time.

#include "cabinet/Lzx.h"
#include "cabinet/LzxParser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sarnith::cabinet::lzx {

// The lengths of the main and length trees a block's trees are coded
// against: those of the stream's last verbatim or aligned block, all zero at
// the stream's start.
struct TreeLengths {
    std::uint8_t main[kMaxMainSymbols] = {};
    std::uint8_t length[kLengthSymbols] = {};
};

struct SegmentInput {
    const std::uint8_t *data = nullptr; // history, then the segment; already translated
    std::size_t size = 0;
    std::size_t history = 0; // bytes before the segment; a multiple of kFrameSize
    bool streamStart = false;
};

class SegmentEncoder {
public:
    explicit SegmentEncoder(int windowBits);
    int windowBits() const { return FWindowBits; }

    // Parses the segment and plans its blocks.
    void plan(const SegmentInput &input);
    // Whether a block is verbatim or aligned; if so, lastLengths() holds what
    // the next segment's trees are coded against.
    bool hasTrees() const { return FHasTrees; }
    const TreeLengths &lastLengths() const { return FLast; }

    // Appends the segment's bytes to `out` (the stream header first at the
    // stream's start), and after each frame the offset in `out` where the
    // frame ends. `before`: the lengths the previous segment left.
    void emit(const TreeLengths &before, std::vector<std::uint8_t> &out, std::vector<std::size_t> &frameEnds);

private:
    struct Block {
        std::size_t firstFrame = 0, frames = 0;
        BlockType type = kVerbatim;
        std::uint8_t mainLengths[kMaxMainSymbols] = {};
        std::uint8_t lengthLengths[kLengthSymbols] = {};
        std::uint8_t alignedLengths[kAlignedSymbols] = {};
    };
    struct Stats;

    void chooseBlocks(const std::vector<Stats> &frames);
    void planBlock(Block &block, const std::vector<Stats> &frames, const TreeLengths &previous);
    std::size_t frameInput(std::size_t frame) const;

    int FWindowBits;
    unsigned FMainSymbols;
    Parser FParser;
    Parse FParse;
    SegmentInput FInput;
    std::vector<Block> FBlocks;
    bool FHasTrees = false;
    TreeLengths FLast;
};

} // namespace sarnith::cabinet::lzx
