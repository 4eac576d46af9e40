#pragma once

#include "cabinet/CabinetReader.h"
#include "package/InstallPlan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sarnith::package {

// A cabinet's entries by name: exact first, else differing only in the case
// of ASCII letters, as names from Windows do; of several, the first entry.
// The entries' own names sorted without regard to case: four bytes an entry,
// not a copy of every name.
class EntryIndex {
public:
    explicit EntryIndex(const cabinet::CabinetReader &cabinet);

    std::optional<std::size_t> find(const std::string &name) const;

private:
    const cabinet::CabinetReader *FReader;
    std::vector<std::uint32_t> FSorted; // by name without case, then by index
};

// The plan's files by target, held as their indices in one open-addressed
// table: four bytes a slot, no node and no copy of a name per file. Names
// that this system's file systems take for one are one target.
class TargetTable {
public:
    explicit TargetTable(const InstallPlan &plan) : FPlan(plan) {}

    void reserve(std::size_t files);
    // The file already planned at the target of file `index`, else `index`, added.
    std::size_t insert(std::size_t index);

private:
    // At most two thirds full: short probes.
    static std::size_t slotsFor(std::size_t files) { return files + files / 2 + 1; }

    std::size_t hash(std::size_t i) const;
    bool same(std::size_t a, std::size_t b) const;
    void rehash(std::size_t slots);

    const InstallPlan &FPlan;
    std::vector<std::uint32_t> FSlots; // a file's index + 1; 0 for none
    std::size_t FUsed = 0;
};

} // namespace sarnith::package
