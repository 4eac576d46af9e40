#include "cabinet/CabinetCheck.h"
#include "cabinet/LittleEndian.h"

#include "cabinet/BlockChecksum.h"
#include "cabinet/CabinetError.h"
#include "cabinet/CabinetFormat.h"
#include "cabinet/CabinetReader.h"
#include "cabinet/FolderDecoder.h"
#include "platform/File.h"
#include "platform/IoError.h"

#include <cstring>
#include <vector>

namespace sarnith::cabinet {

namespace {

[[noreturn]] void fail(const std::string &path, CabinetFault code, const std::string &what)
{
    throw CabinetError(code, path, what);
}

// The decoded size of a folder in a method decoded elsewhere (LZX, Quantum):
// its blocks are read and their checksums checked, their data is not decoded.
std::uint64_t walkBlocks(const platform::File &file, const format::CabinetRecords &records, std::size_t folder,
                         const std::string &path)
{
    std::uint64_t at = records.folders[folder].dataOffset;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> data;
    for (unsigned block = 0; block < records.folders[folder].blocks; ++block) {
        std::uint8_t header[format::kDataHeaderSize];
        if (file.readAt(header, sizeof header, at) != sizeof header)
            fail(path, CabinetFault::Read, cabinetFaultText(CabinetFault::Read));
        const std::uint32_t checksum = getLe32(header);
        const std::uint16_t compressed = getLe16(header + 4);
        const std::uint16_t decoded = getLe16(header + 6);
        at += sizeof header + records.dataReserve;
        data.resize(compressed);
        if (file.readAt(data.data(), compressed, at) != compressed)
            fail(path, CabinetFault::Read, cabinetFaultText(CabinetFault::Read));
        if (checksum != 0 && mszip::dataBlockChecksum(data.data(), compressed, decoded) != checksum)
            fail(path, CabinetFault::Checksum, cabinetFaultText(CabinetFault::Checksum));
        at += compressed;
        size += decoded;
    }
    return size;
}

} // namespace

void checkCabinet(const std::string &path)
{
    platform::File file;
    try {
        file = platform::File::openRegular(path, platform::File::Access::Read);
    } catch (const platform::IoError &e) {
        fail(path, CabinetFault::Open, platform::errnoText(e.code()));
    }
    checkCabinet(file);
}

void checkCabinet(const platform::File &file)
{
    const std::string &path = file.path();
    std::uint8_t head[format::kHeaderSize];
    if (file.readAt(head, sizeof head, 0) != sizeof head || std::memcmp(head, "MSCF", 4) != 0)
        fail(path, CabinetFault::NotACabinet, cabinetFaultText(CabinetFault::NotACabinet));
    if (format::statedLength(head) > file.size())
        fail(path, CabinetFault::Read, "the file ends before the cabinet does (it is truncated)");
    const format::CabinetRecords records = format::readRecords(file.handle(), 0, path);

    std::vector<std::uint64_t> folderSizes(records.folders.size(), 0);
    std::unique_ptr<FolderDecoder> decoder;
    for (std::size_t folder = 0; folder < records.folders.size(); ++folder) {
        if (!FolderDecoder::decodes(records.folders[folder])) {
            folderSizes[folder] = walkBlocks(file, records, folder, path);
            continue;
        }
        if (!decoder)
            decoder = std::make_unique<FolderDecoder>(file.handle(), 0, records, path);
        decoder->start(folder);
        for (std::span<const std::uint8_t> bytes = decoder->peek(); !bytes.empty(); bytes = decoder->peek()) {
            folderSizes[folder] += bytes.size();
            decoder->consume(bytes.size());
        }
    }
    for (const format::FileRecord &f : records.files) {
        if (f.size == 0)
            continue;
        if (f.folder >= records.folders.size())
            fail(path, CabinetFault::BadFormat,
                 "the data of " + printableName(f.name) + " lies partly in another cabinet of its set");
        if (std::uint64_t(f.folderOffset) + f.size > folderSizes[f.folder])
            fail(path, CabinetFault::BadFormat,
                 "the data of " + printableName(f.name) + " reaches past its folder's data");
    }
}

} // namespace sarnith::cabinet
