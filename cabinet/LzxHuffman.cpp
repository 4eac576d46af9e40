#include "cabinet/LzxHuffman.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sarnith::cabinet::lzx {

void codeLengths(const std::uint32_t *freq, unsigned count, unsigned maxLength, std::uint8_t *lengths)
{
    std::memset(lengths, 0, count);
    std::vector<unsigned> symbols;
    symbols.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        if (freq[i])
            symbols.push_back(i);
    if (symbols.size() < 2) {
        for (unsigned i = 0, added = 0; i < count && symbols.size() + added < 2; ++i)
            if (!freq[i]) {
                lengths[i] = 1;
                ++added;
            }
        for (unsigned s : symbols)
            lengths[s] = 1;
        return;
    }
    std::stable_sort(symbols.begin(), symbols.end(), [freq](unsigned a, unsigned b) { return freq[a] < freq[b]; });
    const std::size_t n = symbols.size();

    // Package-merge: list 0 holds the leaves; each further list merges the
    // leaves with the pairs of the list before. Only whether each item is a
    // leaf is kept: the leaves in a list's first items are always the
    // lightest ones.
    std::vector<std::uint64_t> previous(n), current;
    for (std::size_t i = 0; i < n; ++i)
        previous[i] = freq[symbols[i]];
    std::vector<std::vector<bool>> isLeaf(maxLength);
    isLeaf[0].assign(n, true);
    for (unsigned level = 1; level < maxLength; ++level) {
        current.clear();
        std::vector<bool> &flags = isLeaf[level];
        std::size_t leaf = 0, pair = 0;
        const std::size_t pairs = previous.size() / 2;
        while (leaf < n || pair < pairs) {
            const std::uint64_t packaged = pair < pairs ? previous[2 * pair] + previous[2 * pair + 1] : 0;
            if (leaf < n && (pair >= pairs || freq[symbols[leaf]] <= packaged)) {
                current.push_back(freq[symbols[leaf++]]);
                flags.push_back(true);
            } else {
                current.push_back(packaged);
                flags.push_back(false);
                ++pair;
            }
        }
        previous.swap(current);
    }
    std::size_t take = 2 * n - 2;
    for (unsigned level = maxLength; level-- > 0;) {
        std::size_t leaves = 0;
        for (std::size_t i = 0; i < take; ++i)
            leaves += isLeaf[level][i] ? 1 : 0;
        for (std::size_t i = 0; i < leaves; ++i)
            ++lengths[symbols[i]];
        take = 2 * (take - leaves);
    }
}

void canonicalCodes(const std::uint8_t *lengths, unsigned count, std::uint16_t *codes)
{
    unsigned perLength[33] = {};
    for (unsigned i = 0; i < count; ++i)
        ++perLength[lengths[i]];
    perLength[0] = 0;
    std::uint32_t next[33] = {};
    std::uint32_t code = 0;
    for (unsigned bits = 1; bits <= 32; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        next[bits] = code;
    }
    for (unsigned i = 0; i < count; ++i)
        codes[i] = lengths[i] ? static_cast<std::uint16_t>(next[lengths[i]]++) : 0;
}

} // namespace sarnith::cabinet::lzx
