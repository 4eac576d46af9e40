#include "cabinet/LzxDecoder.h"

#include <algorithm>
#include <cstring>

namespace sarnith::cabinet::lzx {

namespace {

constexpr unsigned kPretreeRootBits = 6;
constexpr unsigned kMainRootBits = 11;
constexpr unsigned kLengthRootBits = 10;
constexpr unsigned kAlignedRootBits = 7;

constexpr std::size_t kRepeatBytes = 4 * kRepeats;

std::uint32_t load32(const std::uint8_t *p)
{
    return p[0] | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Undoes the call translation of one frame that starts `streamOffset` bytes
// into the stream: an E8 byte's four bytes after it, an absolute target the
// encoder made of a relative one, become relative again.
void untranslate(std::uint8_t *frame, std::size_t size, std::uint32_t streamOffset, std::int32_t translationSize)
{
    // The last ten bytes never start a call.
    const std::uint8_t *const end = frame + size - 10;
    for (std::uint8_t *p = frame; p < end; ++p) {
        p = static_cast<std::uint8_t *>(std::memchr(p, 0xE8, static_cast<std::size_t>(end - p)));
        if (!p)
            return;
        const std::int64_t here = streamOffset + (p - frame);
        const std::int64_t value = static_cast<std::int32_t>(load32(p + 1));
        if (value >= -here && value < translationSize) {
            const std::int64_t target = value >= 0 ? value - here : value + translationSize;
            const auto v = static_cast<std::uint32_t>(target);
            p[1] = static_cast<std::uint8_t>(v);
            p[2] = static_cast<std::uint8_t>(v >> 8);
            p[3] = static_cast<std::uint8_t>(v >> 16);
            p[4] = static_cast<std::uint8_t>(v >> 24);
        }
        p += 4;
    }
}

} // namespace

Decoder::Decoder()
    : FPretree(kPretreeRootBits), FMain(kMainRootBits), FLength(kLengthRootBits), FAligned(kAlignedRootBits)
{
}

void Decoder::start(int windowBits)
{
    FWindowBits = windowBits;
    FWindowSize = 0;
    if (windowBits >= kMinWindowBits && windowBits <= kMaxWindowBits) {
        FWindowSize = std::size_t{1} << windowBits;
        FMainSymbols = kNumChars + kLengthHeaders * positionSlots(windowBits);
        FWindow.resize(FWindowSize);
    }
    FPosition = 0;
    FFailed = false;
    FHeaderRead = false;
    FTranslate = false;
    FTranslationSize = 0;
    FBlockType = 0;
    FBlockLeft = 0;
    FBlockOdd = false;
    std::fill(std::begin(FRepeats), std::end(FRepeats), 1u);
    std::fill(std::begin(FMainLengths), std::end(FMainLengths), std::uint8_t{0});
    std::fill(std::begin(FLengthLengths), std::end(FLengthLengths), std::uint8_t{0});
}

Decoder::Frame Decoder::decodeFrame(std::span<const std::uint8_t> in, std::size_t size)
{
    if (FFailed)
        return {{}, "the data before it is damaged"};
    FFailed = true; // until the frame is through
    if (FWindowSize == 0)
        return {{}, "an LZX window outside 2^15 to 2^21 bytes"};
    // Every frame but the last is 32 KiB: a frame starts on a multiple of it.
    if (size == 0 || size > kFrameSize || FPosition % kFrameSize != 0)
        return {{}, "a frame of a wrong size"};
    try {
        decode(in, size);
    } catch (const Damaged &damaged) {
        return {{}, damaged.why};
    }
    const std::size_t at = FPosition & (FWindowSize - 1);
    const std::uint64_t streamOffset = FPosition;
    FPosition += size;
    FFailed = false;
    const std::uint8_t *frame = FWindow.data() + at;
    if (!FTranslate || size <= 10 || streamOffset / kFrameSize >= kE8FrameLimit || !std::memchr(frame, 0xE8, size - 10))
        return {{frame, size}, nullptr};
    // The window keeps the bytes as coded, which later matches copy.
    FTranslated.assign(frame, frame + size);
    untranslate(FTranslated.data(), size, static_cast<std::uint32_t>(streamOffset), FTranslationSize);
    return {{FTranslated.data(), size}, nullptr};
}

void Decoder::decode(std::span<const std::uint8_t> in, std::size_t size)
{
    FFrameStart = FPosition & (FWindowSize - 1);
    FInEnd = in.data() + in.size();
    FBits.start(in.data(), in.size());
    FBytes = nullptr;
    if (FBlockType == kUncompressed && FBlockLeft > 0)
        FBytes = in.data(); // the stored block goes on
    if (!FHeaderRead)
        readStreamHeader();
    std::size_t at = FFrameStart;
    const std::size_t end = at + size;
    while (at < end) {
        if (FBlockLeft == 0)
            readBlockHeader();
        const std::size_t run = std::min<std::size_t>(FBlockLeft, end - at);
        const std::size_t next = FBlockType == kUncompressed ? copyStored(at, run) : decodeTokens(at, at + run);
        FBlockLeft -= static_cast<std::uint32_t>(next - at);
        at = next;
        if (FBlockType == kUncompressed && FBlockLeft == 0) {
            // A byte of padding after an odd size; then bits again.
            if (FBlockOdd && FBytes < FInEnd)
                ++FBytes;
            FBits.start(FBytes, static_cast<std::size_t>(FInEnd - FBytes));
            FBytes = nullptr;
        }
    }
    if (!FBytes && FBits.overrun())
        fail("the compressed data of a frame ends early");
}

void Decoder::readStreamHeader()
{
    FBits.refill();
    FTranslate = FBits.read(1);
    if (FTranslate) {
        const std::uint32_t high = FBits.read(16);
        FTranslationSize = static_cast<std::int32_t>(high << 16 | FBits.read(16));
    }
    FHeaderRead = true;
}

void Decoder::readBlockHeader()
{
    FBits.refill();
    const unsigned type = FBits.read(3);
    const std::uint32_t high = FBits.read(16);
    const std::uint32_t size = high << 8 | FBits.read(8);
    if (size == 0)
        fail("a block of no bytes");
    switch (type) {
    case kAligned:
        FBits.refill();
        for (unsigned i = 0; i < kAlignedSymbols; ++i)
            FAlignedLengths[i] = static_cast<std::uint8_t>(FBits.read(3));
        buildTable(FAligned, FAlignedLengths, kAlignedSymbols);
        [[fallthrough]];
    case kVerbatim:
        readLengths(FMainLengths, 0, kNumChars);
        readLengths(FMainLengths, kNumChars, FMainSymbols);
        buildTable(FMain, FMainLengths, FMainSymbols);
        readLengths(FLengthLengths, 0, kLengthSymbols);
        buildTable(FLength, FLengthLengths, kLengthSymbols);
        break;
    case kUncompressed: {
        const std::uint8_t *bytes = FBits.alignToBytes();
        if (!bytes || static_cast<std::size_t>(FInEnd - bytes) < kRepeatBytes)
            fail("a stored block's header ends early");
        for (unsigned i = 0; i < kRepeats; ++i)
            FRepeats[i] = load32(bytes + 4 * i);
        FBytes = bytes + kRepeatBytes;
        break;
    }
    default:
        fail("a block of an unknown type");
    }
    FBlockType = type;
    FBlockLeft = size;
    FBlockOdd = size & 1;
}

// A tree's lengths, `first` to `end`, as changes against the ones before,
// coded with a pretree: 0 to 16 a change modulo 17, 17 and 18 runs of
// zeros, 19 a short run of one change.
void Decoder::readLengths(std::uint8_t *lengths, unsigned first, unsigned end)
{
    std::uint8_t pretree[kPretreeSymbols];
    FBits.refill();
    for (unsigned i = 0; i < kPretreeSymbols; ++i) {
        if (i == kPretreeSymbols / 2)
            FBits.refill();
        pretree[i] = static_cast<std::uint8_t>(FBits.read(4));
    }
    buildTable(FPretree, pretree, kPretreeSymbols);
    for (unsigned i = first; i < end;) {
        FBits.refill();
        const unsigned symbol = FPretree.decode(FBits);
        unsigned run = 1;
        std::uint8_t value = 0;
        if (symbol == 17) {
            run = 4 + FBits.read(4);
        } else if (symbol == 18) {
            run = 20 + FBits.read(5);
        } else if (symbol == 19) {
            run = 4 + FBits.read(1);
            const unsigned change = FPretree.decode(FBits);
            if (change > 16)
                fail("a damaged tree");
            value = static_cast<std::uint8_t>((lengths[i] + 17 - change) % 17);
        } else if (symbol <= 16) {
            value = static_cast<std::uint8_t>((lengths[i] + 17 - symbol) % 17);
        } else {
            fail("a damaged tree");
        }
        if (run > end - i)
            fail("a tree's lengths run past its end");
        std::fill_n(lengths + i, run, value);
        i += run;
    }
}

void Decoder::buildTable(DecodingTable &table, const std::uint8_t *lengths, unsigned count)
{
    if (!table.build(lengths, count))
        fail("a damaged tree");
}

std::size_t Decoder::copyStored(std::size_t at, std::size_t count)
{
    if (static_cast<std::size_t>(FInEnd - FBytes) < count)
        fail("a stored block ends early");
    std::memcpy(FWindow.data() + at, FBytes, count);
    FBytes += count;
    return at + count;
}

// Decodes literals and matches into the window from `at` up to exactly `end`,
// which no match may pass.
std::size_t Decoder::decodeTokens(std::size_t at, std::size_t end)
{
    std::uint8_t *const window = FWindow.data();
    const std::size_t mask = FWindowSize - 1;
    const std::uint64_t before = FPosition - FFrameStart; // stream offset of the window's start
    const std::uint32_t farthest = static_cast<std::uint32_t>(FWindowSize - 3);
    const bool aligned = FBlockType == kAligned;
    std::uint32_t r0 = FRepeats[0], r1 = FRepeats[1], r2 = FRepeats[2];
    while (at < end) {
        FBits.refill();
        unsigned symbol = FMain.decode(FBits);
        if (symbol < kNumChars) {
            window[at++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == DecodingTable::kInvalid)
            fail("a code its tree does not have");
        symbol -= kNumChars;
        std::size_t length = (symbol & 7) + kMinMatch;
        if ((symbol & 7) == 7) {
            const unsigned more = FLength.decode(FBits);
            if (more == DecodingTable::kInvalid)
                fail("a code its tree does not have");
            length += more;
        }
        const unsigned slot = symbol >> 3;
        std::uint32_t distance;
        if (slot == 0) {
            distance = r0;
        } else if (slot == 1) {
            distance = r1;
            r1 = r0;
            r0 = distance;
        } else if (slot == 2) {
            distance = r2;
            r2 = r0;
            r0 = distance;
        } else {
            FBits.refill();
            const unsigned extra = kSlots.extraBits[slot];
            std::uint32_t formatted = kSlots.base[slot];
            if (aligned && extra >= 3) {
                formatted += FBits.read(extra - 3) << 3;
                const unsigned low = FAligned.decode(FBits);
                if (low == DecodingTable::kInvalid)
                    fail("a code its tree does not have");
                formatted += low;
            } else {
                formatted += FBits.read(extra);
            }
            distance = formatted - 2;
            r2 = r1;
            r1 = r0;
            r0 = distance;
        }
        if (length > end - at)
            fail("a match runs past the end of its block or frame");
        if (distance == 0 || distance > before + at)
            fail("a match reaches before the start of the folder");
        if (distance > farthest)
            fail("a match reaches farther back than the window");
        std::uint8_t *out = window + at;
        if (distance <= at) {
            const std::uint8_t *from = out - distance;
            if (distance >= length) {
                std::memcpy(out, from, length);
            } else if (distance >= 8) {
                // Overlapping: each piece comes from bytes already written.
                std::size_t done = 0;
                for (; done + 8 <= length; done += 8)
                    std::memcpy(out + done, from + done, 8);
                for (; done < length; ++done)
                    out[done] = from[done];
            } else {
                for (std::size_t i = 0; i < length; ++i)
                    out[i] = from[i];
            }
        } else {
            // From the far end of the window, round to its start.
            const std::size_t from = at + FWindowSize - distance;
            for (std::size_t i = 0; i < length; ++i)
                out[i] = window[(from + i) & mask];
        }
        at += length;
    }
    FRepeats[0] = r0;
    FRepeats[1] = r1;
    FRepeats[2] = r2;
    return at;
}

} // namespace sarnith::cabinet::lzx
