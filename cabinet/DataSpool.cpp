#include "cabinet/DataSpool.h"

#include <algorithm>

namespace sarnith::cabinet {

namespace {

// Past the budget, blocks gather into writes of this size.
constexpr std::size_t kWriteSize = 1u << 20;
// The most one callback call moves.
constexpr std::size_t kPiece = 1u << 30;

} // namespace

void DataSpool::attach(PFNFCIREAD read, PFNFCIWRITE write, PFNFCISEEK seek, void *pv, INT_PTR temporary)
{
    FRead = read;
    FWrite = write;
    FSeek = seek;
    FPv = pv;
    FTemporary = temporary;
}

bool DataSpool::writeOut(INT_PTR handle, const std::uint8_t *bytes, std::size_t count, int *err)
{
    while (count) {
        const UINT piece = static_cast<UINT>(std::min(count, kPiece));
        if (FWrite(handle, const_cast<std::uint8_t *>(bytes), piece, err, FPv) != piece)
            return false;
        bytes += piece;
        count -= piece;
    }
    return true;
}

bool DataSpool::spill(int *err)
{
    if (!writeOut(FTemporary, FBuffer.data(), FBuffer.size(), err))
        return false;
    FSpilled += FBuffer.size();
    FBuffer.clear();
    return true;
}

bool DataSpool::append(const void *bytes, std::size_t count, int *err)
{
    const auto *in = static_cast<const std::uint8_t *>(bytes);
    if (!FSpilling && FBuffer.size() + count > FBudget) {
        FSpilling = true;
        if (!spill(err))
            return false;
    }
    FBuffer.insert(FBuffer.end(), in, in + count);
    return !FSpilling || FBuffer.size() < kWriteSize || spill(err);
}

bool DataSpool::truncate(std::uint64_t size, int *err)
{
    if (size >= FSpilled) {
        FBuffer.resize(static_cast<std::size_t>(size - FSpilled));
        return true;
    }
    // What follows in the temporary file is written over or never copied.
    FBuffer.clear();
    FSpilled = size;
    return FSeek(FTemporary, static_cast<long>(size), FCI_SEEK_SET, err, FPv) == static_cast<long>(size);
}

int DataSpool::copyTo(INT_PTR cabinet, int *err)
{
    if (FSpilling) {
        if (!spill(err))
            return FCIERR_TEMP_FILE;
        if (FSeek(FTemporary, 0, FCI_SEEK_SET, err, FPv) != 0)
            return FCIERR_TEMP_FILE;
        FBuffer.resize(kWriteSize);
        for (std::uint64_t left = FSpilled; left;) {
            const UINT chunk = static_cast<UINT>(std::min<std::uint64_t>(left, kWriteSize));
            if (FRead(FTemporary, FBuffer.data(), chunk, err, FPv) != chunk)
                return FCIERR_TEMP_FILE;
            if (!writeOut(cabinet, FBuffer.data(), chunk, err))
                return FCIERR_CAB_FILE;
            left -= chunk;
        }
        FBuffer.clear();
        return FCIERR_NONE;
    }
    return writeOut(cabinet, FBuffer.data(), FBuffer.size(), err) ? FCIERR_NONE : FCIERR_CAB_FILE;
}

bool DataSpool::clear(int *err)
{
    FBuffer.clear();
    const bool spilled = FSpilling;
    FSpilled = 0;
    FSpilling = false;
    return !spilled || FSeek(FTemporary, 0, FCI_SEEK_SET, err, FPv) == 0;
}

} // namespace sarnith::cabinet
