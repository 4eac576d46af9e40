#include "support/HandCabinets.h"

#include <algorithm>

namespace testcab {

std::string sampleBytes(std::size_t size, unsigned seed)
{
    std::string out(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Mostly a small alphabet, so deflate has work to do.
        out[i] = static_cast<char>((x >> 16) % 7 == 0 ? (x >> 8) : 'a' + (x >> 20) % 8);
    }
    return out;
}

namespace {

void put16(std::string &s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string &s, std::uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

} // namespace

std::string handCabinet(const std::vector<HandFile> &files, std::uint16_t setId)
{
    std::string folderData;
    std::string fileTable;
    for (const auto &f : files) {
        put32(fileTable, static_cast<std::uint32_t>(f.data.size()));
        put32(fileTable, static_cast<std::uint32_t>(folderData.size()));
        put16(fileTable, 0); // folder 0
        put16(fileTable, ((f.year - 1980) << 9) | (f.month << 5) | f.day);
        put16(fileTable, (f.hour << 11) | (f.minute << 5) | (f.second / 2));
        put16(fileTable, f.attributes);
        fileTable += f.name;
        fileTable += '\0';
        folderData += f.data;
    }
    std::string blocks;
    unsigned blockCount = 0;
    for (std::size_t at = 0; at < folderData.size() || blockCount == 0; at += 32768) {
        std::size_t n = std::min<std::size_t>(32768, folderData.size() - at);
        put32(blocks, 0); // no checksum
        put16(blocks, static_cast<unsigned>(n));
        put16(blocks, static_cast<unsigned>(n));
        blocks.append(folderData, at, n);
        ++blockCount;
    }
    const std::uint32_t headerSize = 36, folderSize = 8;
    const std::uint32_t dataOffset = headerSize + folderSize + static_cast<std::uint32_t>(fileTable.size());
    const std::uint32_t total = dataOffset + static_cast<std::uint32_t>(blocks.size());

    std::string cab = "MSCF";
    put32(cab, 0);
    put32(cab, total);
    put32(cab, 0);
    put32(cab, headerSize + folderSize); // first CFFILE
    put32(cab, 0);
    cab += '\x03'; // version 1.3
    cab += '\x01';
    put16(cab, 1); // folders
    put16(cab, static_cast<unsigned>(files.size()));
    put16(cab, 0); // flags
    put16(cab, setId);
    put16(cab, 0); // cabinet index
    put32(cab, dataOffset);
    put16(cab, blockCount);
    put16(cab, 0); // no compression
    return cab + fileTable + blocks;
}

} // namespace testcab
