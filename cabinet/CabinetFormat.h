#pragma once

// The records of a cabinet file as they are stored (header, folders, files),
// read with explicit lengths and checked before anything trusts them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sarnith::cabinet::format {

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kDataHeaderSize = 8;

// Folder numbers of a file that lies partly in another cabinet of a set.
constexpr std::uint16_t kContinuedFromPrevious = 0xFFFD;
constexpr std::uint16_t kContinuedToNext = 0xFFFE;
constexpr std::uint16_t kContinuedBoth = 0xFFFF;

// typeCompress, the low four bits.
enum Compression : std::uint16_t {
    kNone = 0,
    kMszip = 1,
    kQuantum = 2,
    kLzx = 3
};

struct FolderRecord {
    std::uint32_t dataOffset = 0; // of its first data block, from the cabinet's start
    std::uint16_t blocks = 0;
    std::uint16_t compression = 0; // typeCompress as stored

    unsigned method() const { return compression & 0x0F; }
};

struct FileRecord {
    std::uint32_t size = 0;
    std::uint32_t folderOffset = 0; // where its bytes begin in the folder's data
    std::uint16_t folder = 0;
    std::uint16_t date = 0, time = 0, attributes = 0;
    std::string name; // the stored bytes, without the terminating NUL
};

// Where the bytes of a file lie: what extraction needs of its record.
struct FilePlace {
    std::uint32_t size = 0;
    std::uint32_t folderOffset = 0;
    std::uint16_t folder = 0;
};

struct CabinetRecords {
    std::uint32_t length = 0; // as the header states it
    std::uint16_t flags = 0, setId = 0, setIndex = 0;
    std::uint8_t folderReserve = 0, dataReserve = 0;
    std::string previous, next; // cabinet names, stored bytes
    std::vector<FolderRecord> folders;
    std::vector<FileRecord> files;
};

// The fixed header at `bytes` (kHeaderSize of them) could begin a cabinet:
// its signature and the fields that need no more bytes agree.
bool plausibleHeader(const std::uint8_t *bytes);
// The cabinet length a fixed header states.
std::uint32_t statedLength(const std::uint8_t *header);

// True when a file of `fileSize` bytes that begins with `head` reads as a
// cabinet: its fixed header checks out and the length it states fits the file.
bool readsAsCabinet(const std::uint8_t *head, std::size_t headLength, std::uint64_t fileSize);
// True when `head` begins with a cabinet's fixed header (its signature and
// the fields that need no more bytes agree), whatever follows: a cabinet cut
// short, an interrupted download say, still begins like one.
bool beginsLikeCabinet(const std::uint8_t *head, std::size_t headLength);

// Reads the records of the cabinet that begins at byte `base` of the open
// file `fd`. Throws CabinetError (about `path`) when they cannot be read or
// do not hold together. An empty cabinet (no folders, no files) is valid.
CabinetRecords readRecords(int fd, std::uint64_t base, const std::string &path);
// The same, but each file record is handed to `each` as it is read, with the
// number of them, instead of being kept (`files` stays empty): a reader keeps
// what it needs of each. The record is reused for the next one.
CabinetRecords readRecords(int fd, std::uint64_t base, const std::string &path,
                           const std::function<void(const FileRecord &file, std::size_t count)> &each);

// Where the bytes of each of `records.files` lie.
std::vector<FilePlace> placesOf(const CabinetRecords &records);

} // namespace sarnith::cabinet::format
