#pragma once

// Sample bytes and cabinets written by hand, field by field, for the
// reader, extraction, stub and lister tests.

#include "support/TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sarnith::test {

namespace fs = std::filesystem;

// Deterministic bytes that MSZIP compresses a little but not to nothing.
std::string sampleBytes(std::size_t size, unsigned seed);

// One file of a hand-written cabinet: the name as stored bytes, DOS fields.
struct HandFile {
    std::string name;
    std::string data;
    int year = 2001, month = 2, day = 3, hour = 4, minute = 5, second = 6;
    std::uint16_t attributes = 0x20;
};

// An uncompressed single-folder cabinet, every field written here byte by
// byte, data blocks of at most 32 KiB without checksums.
std::string handCabinet(const std::vector<HandFile> &files, std::uint16_t setId = 0);

// One data block as stored: its bytes, the size it states for them decoded,
// and its checksum field.
struct HandBlock {
    std::string bytes;
    std::uint16_t size = 0;
    std::uint32_t checksum = 0;
};

// The folder data cut into MSZIP blocks of 32 KiB, each block with its
// checksum. `primed`: each block deflated with the 32 KiB before it as its
// dictionary, so that it refers back into them (as cabinets made by
// Microsoft's tools do); otherwise each block stands alone.
std::vector<HandBlock> mszipBlocks(const std::string &data, bool primed);

// A single-folder cabinet of the given files whose data is `blocks`,
// compression `method` (0 none, 1 MSZIP); the files' data only give their
// sizes and places in the folder.
std::string handCabinet(const std::vector<HandFile> &files, std::uint16_t method, const std::vector<HandBlock> &blocks);

// A cabinet record by record, every field of it settable, for records that
// no writer makes: reserve areas, set names, files in folders that are not
// there, counts and offsets that point past the end. Unset counts, offsets
// and the length are those that make the records agree.
struct RawFolder {
    std::uint32_t dataAt = 0; // where its first block begins, in `data`
    std::uint16_t blocks = 1;
    std::uint16_t method = 0;
};

struct RawFile {
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t folderOffset = 0;
    std::uint16_t folder = 0;
    std::uint16_t date = (21 << 9) | (2 << 5) | 3, time = (4 << 11) | (5 << 5) | 3, attributes = 0x20;
};

struct RawCabinet {
    std::uint16_t flags = 0; // 1 previous cabinet, 2 next cabinet, 4 reserve areas
    std::uint16_t setId = 0, setIndex = 0;
    std::string headerReserve; // with flag 4
    std::uint8_t folderReserve = 0, dataReserve = 0;
    std::string previous, previousDisk, next, nextDisk; // with flags 1 and 2
    std::vector<RawFolder> folders;
    std::vector<RawFile> files;
    std::string data; // the data blocks, as storedBlock() writes them
    std::optional<std::uint32_t> length, filesAt;
    std::optional<std::uint16_t> folderCount, fileCount;

    std::string bytes() const;
};

// One data block of stored bytes as written in a folder's data: its header
// (no checksum), the data block reserve, the bytes.
std::string storedBlock(const std::string &bytes, std::size_t reserve = 0);

} // namespace sarnith::test
