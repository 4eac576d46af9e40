#include "support/HandCabinets.h"

#include "cabinet/BlockChecksum.h"
#include "cabinet/LittleEndian.h"
#include "cabinet/Mszip.h"

#include <zlib.h>

#include <algorithm>

namespace sarnith::test {

using cabinet::appendLe16;
using cabinet::appendLe32;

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

std::vector<HandBlock> mszipBlocks(const std::string &data, bool primed)
{
    std::vector<HandBlock> blocks;
    for (std::size_t at = 0; at < data.size(); at += 32768) {
        const std::size_t n = std::min<std::size_t>(32768, data.size() - at);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (primed && at > 0)
            deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(data.data() + at - 32768), 32768);
        std::string out(deflateBound(&z, n) + 2, '\0');
        out[0] = 'C';
        out[1] = 'K';
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + at));
        z.avail_in = static_cast<uInt>(n);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + 2);
        z.avail_out = static_cast<uInt>(out.size() - 2);
        deflate(&z, Z_FINISH);
        out.resize(2 + z.total_out);
        deflateEnd(&z);
        HandBlock block{out, static_cast<std::uint16_t>(n), 0};
        block.checksum = sarnith::cabinet::mszip::dataBlockChecksum(reinterpret_cast<const std::uint8_t *>(out.data()),
                                                                    static_cast<std::uint16_t>(out.size()), block.size);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::string handCabinet(const std::vector<HandFile> &files, std::uint16_t setId)
{
    std::string folderData;
    for (const auto &f : files)
        folderData += f.data;
    std::vector<HandBlock> blocks;
    for (std::size_t at = 0; at < folderData.size() || blocks.empty(); at += 32768) {
        std::size_t n = std::min<std::size_t>(32768, folderData.size() - at);
        blocks.push_back({folderData.substr(at, n), static_cast<std::uint16_t>(n), 0});
    }
    std::string cab = handCabinet(files, 0, blocks);
    cabinet::putLe16(reinterpret_cast<std::uint8_t *>(cab.data() + 32), setId);
    return cab;
}

std::string handCabinet(const std::vector<HandFile> &files, std::uint16_t method, const std::vector<HandBlock> &blocks)
{
    std::string fileTable;
    std::uint32_t folderOffset = 0;
    for (const auto &f : files) {
        appendLe32(fileTable, static_cast<std::uint32_t>(f.data.size()));
        appendLe32(fileTable, folderOffset);
        appendLe16(fileTable, 0); // folder 0
        appendLe16(fileTable, ((f.year - 1980) << 9) | (f.month << 5) | f.day);
        appendLe16(fileTable, (f.hour << 11) | (f.minute << 5) | (f.second / 2));
        appendLe16(fileTable, f.attributes);
        fileTable += f.name;
        fileTable += '\0';
        folderOffset += static_cast<std::uint32_t>(f.data.size());
    }
    std::string data;
    for (const auto &b : blocks) {
        appendLe32(data, b.checksum);
        appendLe16(data, static_cast<unsigned>(b.bytes.size()));
        appendLe16(data, b.size);
        data += b.bytes;
    }
    const std::uint32_t headerSize = 36, folderSize = 8;
    const std::uint32_t dataOffset = headerSize + folderSize + static_cast<std::uint32_t>(fileTable.size());
    const std::uint32_t total = dataOffset + static_cast<std::uint32_t>(data.size());

    std::string cab = "MSCF";
    appendLe32(cab, 0);
    appendLe32(cab, total);
    appendLe32(cab, 0);
    appendLe32(cab, headerSize + folderSize); // first CFFILE
    appendLe32(cab, 0);
    cab += '\x03'; // version 1.3
    cab += '\x01';
    appendLe16(cab, 1); // folders
    appendLe16(cab, static_cast<unsigned>(files.size()));
    appendLe16(cab, 0); // flags
    appendLe16(cab, 0); // set ID
    appendLe16(cab, 0); // cabinet index
    appendLe32(cab, dataOffset);
    appendLe16(cab, static_cast<unsigned>(blocks.size()));
    appendLe16(cab, method);
    return cab + fileTable + data;
}

std::string storedBlock(const std::string &bytes, std::size_t reserve)
{
    std::string block;
    appendLe32(block, 0);
    appendLe16(block, static_cast<unsigned>(bytes.size()));
    appendLe16(block, static_cast<unsigned>(bytes.size()));
    return block + std::string(reserve, 'r') + bytes;
}

std::string RawCabinet::bytes() const
{
    std::string head;
    if (flags & 4) {
        appendLe16(head, static_cast<unsigned>(headerReserve.size()));
        head += static_cast<char>(folderReserve);
        head += static_cast<char>(dataReserve);
        head += headerReserve;
    }
    if (flags & 1)
        head += previous + '\0' + previousDisk + '\0';
    if (flags & 2)
        head += next + '\0' + nextDisk + '\0';
    std::string table;
    for (const RawFile &f : files) {
        appendLe32(table, f.size);
        appendLe32(table, f.folderOffset);
        appendLe16(table, f.folder);
        appendLe16(table, f.date);
        appendLe16(table, f.time);
        appendLe16(table, f.attributes);
        table += f.name + '\0';
    }
    const std::uint32_t folderSize = 8 + (flags & 4 ? folderReserve : 0);
    const auto firstFile = static_cast<std::uint32_t>(36 + head.size() + folders.size() * folderSize);
    const auto dataStart = firstFile + static_cast<std::uint32_t>(table.size());
    std::string cab = "MSCF";
    appendLe32(cab, 0);
    appendLe32(cab, length.value_or(dataStart + static_cast<std::uint32_t>(data.size())));
    appendLe32(cab, 0);
    appendLe32(cab, filesAt.value_or(firstFile));
    appendLe32(cab, 0);
    cab += "\x03\x01";
    appendLe16(cab, folderCount.value_or(static_cast<std::uint16_t>(folders.size())));
    appendLe16(cab, fileCount.value_or(static_cast<std::uint16_t>(files.size())));
    appendLe16(cab, flags);
    appendLe16(cab, setId);
    appendLe16(cab, setIndex);
    cab += head;
    for (const RawFolder &f : folders) {
        appendLe32(cab, dataStart + f.dataAt);
        appendLe16(cab, f.blocks);
        appendLe16(cab, f.method);
        cab += std::string(folderSize - 8, 'f');
    }
    return cab + table + data;
}

} // namespace sarnith::test
