#include "cabinet/LzxDecoderTables.h"

#include <algorithm>

namespace sarnith::cabinet::lzx {

namespace {

constexpr unsigned kMaxLength = 16;

} // namespace

bool DecodingTable::build(const std::uint8_t *lengths, unsigned count)
{
    unsigned perLength[kMaxLength + 1] = {};
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s] > kMaxLength)
            return false;
        ++perLength[lengths[s]];
    }
    // Kraft: no more codes of each length than the shorter ones leave room for.
    std::int64_t room = 1;
    for (unsigned l = 1; l <= kMaxLength; ++l) {
        room = 2 * room - perLength[l];
        if (room < 0)
            return false;
    }
    std::uint32_t next[kMaxLength + 2] = {};
    std::uint32_t code = 0;
    perLength[0] = 0;
    for (unsigned l = 1; l <= kMaxLength; ++l) {
        code = (code + perLength[l - 1]) << 1;
        next[l] = code;
    }

    // The canonical codes, and for each first-level entry that leads to
    // longer codes the bits of its second level: those of its longest code.
    const unsigned root = FRootBits;
    FCodes.resize(count);
    FSubtableBits.assign(std::size_t{1} << root, 0);
    for (unsigned s = 0; s < count; ++s) {
        const unsigned l = lengths[s];
        if (l == 0)
            continue;
        FCodes[s] = static_cast<std::uint16_t>(next[l]++);
        if (l > root) {
            std::uint8_t &bits = FSubtableBits[FCodes[s] >> (l - root)];
            bits = std::max<std::uint8_t>(bits, static_cast<std::uint8_t>(l - root));
        }
    }
    FEntries.assign(std::size_t{1} << root, 0);
    for (std::size_t prefix = 0; prefix < FSubtableBits.size(); ++prefix) {
        if (!FSubtableBits[prefix])
            continue;
        FEntries[prefix] = kSubtable | std::uint32_t(FSubtableBits[prefix]) << kLengthShift
                           | static_cast<std::uint32_t>(FEntries.size());
        FEntries.resize(FEntries.size() + (std::size_t{1} << FSubtableBits[prefix]), 0);
    }
    for (unsigned s = 0; s < count; ++s) {
        const unsigned l = lengths[s];
        if (l == 0)
            continue;
        const std::uint32_t entry = std::uint32_t(l) << kLengthShift | s;
        const std::uint32_t c = FCodes[s];
        if (l <= root) {
            const std::size_t first = std::size_t{c} << (root - l);
            std::fill_n(FEntries.begin() + static_cast<std::ptrdiff_t>(first), std::size_t{1} << (root - l), entry);
            continue;
        }
        const std::uint32_t prefix = c >> (l - root);
        const unsigned bits = FSubtableBits[prefix];
        const std::size_t base = FEntries[prefix] & kValueMask;
        const std::size_t first = std::size_t{c & ((1u << (l - root)) - 1)} << (bits - (l - root));
        std::fill_n(FEntries.begin() + static_cast<std::ptrdiff_t>(base + first), std::size_t{1} << (bits - (l - root)),
                    entry);
    }
    return true;
}

} // namespace sarnith::cabinet::lzx
