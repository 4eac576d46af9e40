/*
 * Looks up cabinet entries and planned targets by name while storing only 32-bit indices; the text
 * comes from the cabinet reader or the plan at each comparison. The entry lookup is sorted once,
 * whereas the target table hashes and grows as files are added. Both refer to their source without
 * owning it, so it must outlive them, and a file must be in the plan before insert() gets its
 * index.
 */
#include "package/InstallPlanIndex.h"

#include "package/InstallScript.h"
#include "platform/NameRules.h"

#include <algorithm>
#include <string_view>

namespace sarnith::package {

namespace {

// ASCII case ignored, as names from Windows are compared.
bool caselessLess(std::string_view a, std::string_view b)
{
    const auto lowered = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lowered(x) < lowered(y); });
}

} // namespace

EntryIndex::EntryIndex(const cabinet::CabinetReader &cabinet) : FReader(&cabinet), FSorted(cabinet.entryCount())
{
    for (std::size_t i = 0; i < FSorted.size(); ++i)
        FSorted[i] = static_cast<std::uint32_t>(i);
    // Stability keeps entries whose names differ only in case in index order, which lets find()
    // fall back to the first.
    std::stable_sort(FSorted.begin(), FSorted.end(), [this](std::uint32_t a, std::uint32_t b) {
        return caselessLess(FReader->entryName(a), FReader->entryName(b));
    });
}

std::optional<std::size_t> EntryIndex::find(const std::string &name) const
{
    auto at = std::lower_bound(FSorted.begin(), FSorted.end(), name, [this](std::uint32_t i, const std::string &n) {
        return caselessLess(FReader->entryName(i), n);
    });
    const auto first = at;
    // With entries "A.txt" and "a.TXT", looking up "a.TXT" gives the second, while "a.txt" matches
    // neither exactly and gives the first.
    for (; at != FSorted.end() && sameNameIgnoringCase(FReader->entryName(*at), name); ++at)
        if (FReader->entryName(*at) == name)
            return *at;
    if (first != at)
        return *first;
    return std::nullopt;
}

void TargetTable::reserve(std::size_t files)
{
    if (slotsFor(files) > FSlots.size())
        rehash(slotsFor(files));
}

std::size_t TargetTable::insert(std::size_t index)
{
    // Growing before probing leaves a free slot, so the loop below ends. A third file needs 5
    // slots, so a table of 4 becomes one of 10.
    if (slotsFor(FUsed + 1) > FSlots.size())
        rehash(slotsFor(2 * (FUsed + 1)));
    std::size_t at = hash(index) % FSlots.size();
    for (; FSlots[at] != 0; at = at + 1 == FSlots.size() ? 0 : at + 1)
        if (same(FSlots[at] - 1, index))
            return FSlots[at] - 1;
    FSlots[at] = static_cast<std::uint32_t>(index + 1);
    ++FUsed;
    return index;
}

std::size_t TargetTable::hash(std::size_t i) const
{
    const InstallFile &file = FPlan.files[i];
    // nameHash() must agree for names that sameName() takes as equal, or duplicates would be
    // missed.
    return platform::nameHash(FPlan.name(file)) ^ (file.directory * std::size_t(0x9e3779b97f4a7c15u));
}

bool TargetTable::same(std::size_t a, std::size_t b) const
{
    const InstallFile &x = FPlan.files[a], &y = FPlan.files[b];
    return x.directory == y.directory && platform::sameName(FPlan.name(x), FPlan.name(y));
}

void TargetTable::rehash(std::size_t slots)
{
    std::vector<std::uint32_t> old(slots, 0);
    old.swap(FSlots);
    for (const std::uint32_t taken : old) {
        if (taken == 0)
            continue;
        // Files already in the table differ from each other, so the first free slot will do.
        std::size_t at = hash(taken - 1) % FSlots.size();
        while (FSlots[at] != 0)
            at = at + 1 == FSlots.size() ? 0 : at + 1;
        FSlots[at] = taken;
    }
}

} // namespace sarnith::package
