#pragma once

#include "cabinet/Fci.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sarnith::cabinet {

// The data blocks of a cabinet on their way into it. Until the cabinet's
// header, folders and file records are known they are held in memory, so a
// cabinet of up to `budget` bytes of data is written once; past the budget
// they go on into the interface's temporary file, in large writes, and are
// copied into the cabinet at the end. All file access goes through the
// interface's callbacks. Offsets count from the first block.
class DataSpool {
public:
    static constexpr std::size_t kDefaultBudget = 32u << 20;

    // The interface's callbacks and its temporary file, where the blocks go
    // past the budget; before anything is appended.
    void attach(PFNFCIREAD read, PFNFCIWRITE write, PFNFCISEEK seek, void *pv, INT_PTR temporary);
    void setBudget(std::size_t bytes) { FBudget = bytes; }

    std::uint64_t size() const { return FSpilled + FBuffer.size(); }
    // Appends bytes; false, with the system's error in `err`, when the
    // temporary file cannot take them.
    bool append(const void *bytes, std::size_t count, int *err);
    // Forgets everything after `size` bytes (an earlier size()).
    bool truncate(std::uint64_t size, int *err);
    // Writes all of the data to `cabinet` at its position; FCIERR_NONE, or
    // FCIERR_TEMP_FILE / FCIERR_CAB_FILE with the system's error in `err`.
    int copyTo(INT_PTR cabinet, int *err);
    // Empty again, for the next cabinet.
    bool clear(int *err);

private:
    bool spill(int *err);
    bool writeOut(INT_PTR handle, const std::uint8_t *bytes, std::size_t count, int *err);

    PFNFCIREAD FRead = nullptr;
    PFNFCIWRITE FWrite = nullptr;
    PFNFCISEEK FSeek = nullptr;
    void *FPv = nullptr;
    INT_PTR FTemporary = -1;
    std::size_t FBudget = kDefaultBudget;
    std::vector<std::uint8_t> FBuffer;
    std::uint64_t FSpilled = 0; // bytes in the temporary file
    bool FSpilling = false;     // the budget has been passed
};

} // namespace sarnith::cabinet
