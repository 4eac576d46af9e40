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

} // namespace testcab
