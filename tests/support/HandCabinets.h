#pragma once

// Sample bytes and cabinets written by hand, field by field, for the
// reader, extraction, stub and lister tests.

#include "support/TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testcab {

namespace fs = std::filesystem;

using namespace sarnith::test;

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

} // namespace testcab
