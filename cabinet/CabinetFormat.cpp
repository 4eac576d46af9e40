#include "cabinet/CabinetFormat.h"
#include "cabinet/LittleEndian.h"

#include "cabinet/CabinetError.h"
#include "platform/File.h"
#include "platform/IoError.h"

#include <cstring>

namespace sarnith::cabinet::format {

namespace {

constexpr std::uint16_t kHasPrevious = 0x0001;
constexpr std::uint16_t kHasNext = 0x0002;
constexpr std::uint16_t kHasReserve = 0x0004;
constexpr std::size_t kMaxName = 256; // bytes, without the NUL
constexpr std::size_t kFolderSize = 8;
constexpr std::size_t kFileSize = 16;

// Sequential reads from a file in large pieces: the file table of 50,000
// entries costs a handful of system calls, not two per entry.
class Reader {
public:
    Reader(int fd, std::uint64_t position, const std::string &path) : FFd(fd), FPosition(position), FPath(path) {}

    void read(void *out, std::size_t size)
    {
        auto *p = static_cast<std::uint8_t *>(out);
        while (size > 0) {
            if (FAt == FHave)
                fill();
            std::size_t n = std::min(size, FHave - FAt);
            std::memcpy(p, FBuffer + FAt, n);
            FAt += n;
            p += n;
            size -= n;
        }
    }

    void skip(std::size_t size)
    {
        std::size_t n = std::min(size, FHave - FAt);
        FAt += n;
        size -= n;
        if (size > 0) {
            FPosition += size;
            FAt = FHave = 0;
        }
    }

    void seek(std::uint64_t position)
    {
        FPosition = position;
        FAt = FHave = 0;
    }

    // A NUL-terminated string of at most kMaxName bytes.
    std::string string(const char *what)
    {
        std::string s;
        for (;;) {
            if (FAt == FHave)
                fill();
            const auto *start = FBuffer + FAt;
            const auto *end = static_cast<const std::uint8_t *>(std::memchr(start, 0, FHave - FAt));
            const std::size_t n = (end ? end : FBuffer + FHave) - start;
            s.append(reinterpret_cast<const char *>(start), n);
            FAt += n;
            if (s.size() > kMaxName)
                fail(CabinetFault::BadFormat, std::string(what) + " longer than 256 bytes");
            if (end) {
                ++FAt;
                return s;
            }
        }
    }

    [[noreturn]] void fail(CabinetFault code, const std::string &what) const { throw CabinetError(code, FPath, what); }

private:
    void fill()
    {
        int error = 0;
        const std::size_t n = platform::readFullyAt(FFd, FBuffer, sizeof FBuffer, FPosition, error);
        if (n == 0 && error != 0)
            fail(CabinetFault::Read, platform::errnoText(error));
        if (n == 0)
            fail(CabinetFault::Read, cabinetFaultText(CabinetFault::Read));
        FPosition += n;
        FAt = 0;
        FHave = n;
    }

    int FFd;
    std::uint64_t FPosition; // of the byte after the buffer
    const std::string &FPath;
    std::uint8_t FBuffer[65536];
    std::size_t FAt = 0, FHave = 0;
};

} // namespace

bool plausibleHeader(const std::uint8_t *h)
{
    const std::uint32_t length = getLe32(h + 8);
    const std::uint32_t filesAt = getLe32(h + 16);
    const std::uint16_t files = getLe16(h + 28);
    return std::memcmp(h, "MSCF", 4) == 0 && length >= kHeaderSize && filesAt <= length
           && (files == 0 || filesAt >= kHeaderSize);
}

std::uint32_t statedLength(const std::uint8_t *header)
{
    return getLe32(header + 8);
}

bool readsAsCabinet(const std::uint8_t *head, std::size_t headLength, std::uint64_t fileSize)
{
    return headLength >= kHeaderSize && plausibleHeader(head) && statedLength(head) <= fileSize;
}

bool beginsLikeCabinet(const std::uint8_t *head, std::size_t headLength)
{
    return headLength >= kHeaderSize && plausibleHeader(head);
}

CabinetRecords readRecords(int fd, std::uint64_t base, const std::string &path)
{
    std::vector<FileRecord> files;
    CabinetRecords cab = readRecords(fd, base, path, [&files](const FileRecord &file, std::size_t count) {
        if (files.empty())
            files.reserve(count);
        files.push_back(file);
    });
    cab.files = std::move(files);
    return cab;
}

std::vector<FilePlace> placesOf(const CabinetRecords &records)
{
    std::vector<FilePlace> places;
    places.reserve(records.files.size());
    for (const FileRecord &file : records.files)
        places.push_back({file.size, file.folderOffset, file.folder});
    return places;
}

CabinetRecords readRecords(int fd, std::uint64_t base, const std::string &path,
                           const std::function<void(const FileRecord &file, std::size_t count)> &each)
{
    Reader in(fd, base, path);
    std::uint8_t h[kHeaderSize];
    in.read(h, sizeof h);
    if (std::memcmp(h, "MSCF", 4) != 0)
        in.fail(CabinetFault::NotACabinet, cabinetFaultText(CabinetFault::NotACabinet));
    if (!plausibleHeader(h))
        in.fail(CabinetFault::BadFormat, cabinetFaultText(CabinetFault::BadFormat));

    CabinetRecords cab;
    cab.length = getLe32(h + 8);
    const std::uint32_t filesAt = getLe32(h + 16);
    const std::uint16_t folderCount = getLe16(h + 26);
    const std::uint16_t fileCount = getLe16(h + 28);
    cab.flags = getLe16(h + 30);
    cab.setId = getLe16(h + 32);
    cab.setIndex = getLe16(h + 34);
    if (cab.flags & kHasReserve) {
        std::uint8_t r[4];
        in.read(r, sizeof r);
        cab.folderReserve = r[2];
        cab.dataReserve = r[3];
        in.skip(getLe16(r));
    }
    if (cab.flags & kHasPrevious) {
        cab.previous = in.string("the previous cabinet's name is");
        in.string("the previous disk's name is");
    }
    if (cab.flags & kHasNext) {
        cab.next = in.string("the next cabinet's name is");
        in.string("the next disk's name is");
    }

    cab.folders.resize(folderCount);
    for (FolderRecord &folder : cab.folders) {
        std::uint8_t r[kFolderSize];
        in.read(r, sizeof r);
        in.skip(cab.folderReserve);
        folder.dataOffset = getLe32(r);
        folder.blocks = getLe16(r + 4);
        folder.compression = getLe16(r + 6);
    }

    in.seek(base + filesAt);
    FileRecord file;
    for (std::size_t n = 0; n < fileCount; ++n) {
        std::uint8_t r[kFileSize];
        in.read(r, sizeof r);
        file.size = getLe32(r);
        file.folderOffset = getLe32(r + 4);
        file.folder = getLe16(r + 8);
        file.date = getLe16(r + 10);
        file.time = getLe16(r + 12);
        file.attributes = getLe16(r + 14);
        file.name = in.string("a file name is");
        if (file.folder >= folderCount && file.folder < kContinuedFromPrevious)
            in.fail(CabinetFault::BadFormat, "bad cabinet format (a file names folder " + std::to_string(file.folder)
                                                 + " of " + std::to_string(folderCount) + ")");
        each(file, fileCount);
    }
    return cab;
}

} // namespace sarnith::cabinet::format
