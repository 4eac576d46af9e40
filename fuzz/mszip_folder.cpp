// The folder decoder: stored and MSZIP blocks decoded ahead on worker threads,
// each alone, with the blocks that refer back into the one before decoded in
// order with zlib primed by that history, checksums verified. Whatever it
// hands out must be what a plain in-order decoder gives for the same blocks,
// and it must fail exactly where that one does.
//
// Input: six bytes that lay out the folders, then the data blocks.
//   [0] folders - 1 (mod 3)      [1] bit i: folder i is MSZIP, bit 7: read the folders backwards
//   [2] bytes reserved per block (mod 8)   [3..5] blocks of folders 0..2 (mod 9)

#include "FuzzSupport.h"

#include "cabinet/CabinetFormat.h"
#include "cabinet/CabinetReader.h"
#include "cabinet/FolderDecoder.h"
#include "cabinet/LittleEndian.h"
#include "cabinet/Mszip.h"
#include "cabinet/MszipDecoder.h"

#include <fcntl.h>
#include <optional>
#include <unistd.h>

using namespace sarnith;
using namespace sarnith::cabinet;

namespace {

constexpr std::size_t kLayout = 6;
constexpr std::size_t kWindow = 32768;

// The folder's data decoded one block after the other, each block's history
// the folder's bytes before it; nothing when a block is missing or damaged.
std::optional<std::string> decodeInOrder(const std::uint8_t *data, std::size_t size, const format::CabinetRecords &cab,
                                         std::size_t folder, mszip::BlockDecoder &decoder)
{
    const format::FolderRecord &record = cab.folders[folder];
    const bool stored = record.method() == format::kNone;
    std::string out;
    std::size_t at = record.dataOffset;
    for (unsigned block = 0; block < record.blocks; ++block) {
        if (at + format::kDataHeaderSize > size)
            return std::nullopt;
        const std::uint32_t checksum = getLe32(data + at);
        const std::uint16_t compressed = getLe16(data + at + 4), decoded = getLe16(data + at + 6);
        at += format::kDataHeaderSize + cab.dataReserve;
        if (at + compressed > size || decoded == 0 || (stored ? decoded != compressed : decoded > kWindow))
            return std::nullopt;
        if (checksum != 0 && mszip::dataBlockChecksum(data + at, compressed, decoded) != checksum)
            return std::nullopt;
        if (stored) {
            out.append(reinterpret_cast<const char *>(data + at), compressed);
        } else {
            const std::size_t history = std::min(out.size(), kWindow);
            std::string bytes(decoded, '\0');
            if (!decoder.decodeWithHistory(reinterpret_cast<const std::uint8_t *>(out.data() + out.size() - history),
                                           history, data + at, compressed,
                                           reinterpret_cast<std::uint8_t *>(bytes.data()), decoded))
                return std::nullopt;
            out += bytes;
        }
        at += compressed;
    }
    return out;
}

std::optional<std::string> decodeAhead(FolderDecoder &decoder, std::size_t folder)
{
    std::string out;
    try {
        decoder.start(folder);
        for (auto bytes = decoder.peek(); !bytes.empty(); bytes = decoder.peek()) {
            // Taken in uneven pieces, as files that end inside a block take them.
            const std::size_t n = std::min<std::size_t>(bytes.size(), 1 + out.size() % 5000);
            out.append(reinterpret_cast<const char *>(bytes.data()), n);
            decoder.consume(n);
        }
    } catch (const CabinetError &) {
        return std::nullopt;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *input, std::size_t size)
{
    if (size < kLayout)
        return 0;
    const std::uint8_t *data = input + kLayout;
    size -= kLayout;
    format::CabinetRecords cab;
    cab.dataReserve = input[2] % 8;
    cab.folders.resize(1 + input[0] % 3);
    // The folders one after the other, as a writer lays them out, as far as
    // the blocks' headers reach.
    std::size_t at = 0;
    for (std::size_t i = 0; i < cab.folders.size(); ++i) {
        format::FolderRecord &folder = cab.folders[i];
        folder.dataOffset = static_cast<std::uint32_t>(at);
        folder.blocks = input[3 + i] % 9;
        folder.compression = (input[1] >> i) & 1 ? format::kMszip : format::kNone;
        for (unsigned b = 0; b < folder.blocks && at + format::kDataHeaderSize <= size; ++b)
            at += format::kDataHeaderSize + cab.dataReserve + getLe16(data + at + 4);
    }

    const std::string path = fuzz::scratch() + "/blocks";
    fuzz::writeFile(path, data, size);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0, path);
    {
        FolderDecoder ahead(fd, 0, cab, path);
        mszip::BlockDecoder inOrder;
        const bool backwards = input[1] & 0x80;
        for (std::size_t k = 0; k < cab.folders.size(); ++k) {
            const std::size_t folder = backwards ? cab.folders.size() - 1 - k : k;
            const std::optional<std::string> expected = decodeInOrder(data, size, cab, folder, inOrder);
            const std::optional<std::string> got = decodeAhead(ahead, folder);
            FUZZ_CHECK(expected.has_value() == got.has_value(),
                       "folder " + std::to_string(folder) + (got ? " decoded ahead only" : " decoded in order only"));
            FUZZ_CHECK(!expected || *expected == *got, "folder " + std::to_string(folder) + ": different bytes");
        }
    }
    ::close(fd);
    return 0;
}
