#pragma once

// The state behind an HFCI and the steps the four FCI calls share: folders,
// the data spool, temporary files and the error record. Internal to the
// cabinet writer.

#include "cabinet/BlockPipeline.h"
#include "cabinet/DataSpool.h"
#include "cabinet/Fci.h"
#include "cabinet/LittleEndian.h"
#include "cabinet/LzxPipeline.h"
#include "cabinet/Mszip.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sarnith::cabinet::fci {

constexpr std::uint64_t kHeaderSize = 36;
constexpr std::uint64_t kFolderRecordSize = 8;
constexpr std::uint64_t kFileRecordFixedSize = 16;
constexpr std::uint64_t kDataHeaderSize = 8;
// The most a data block can take in the cabinet: its header and stored input.
constexpr std::uint64_t kWorstBlockRecord = kDataHeaderSize + mszip::kMaxCompressed;
constexpr std::uint64_t kWorstLzxBlockRecord = kDataHeaderSize + lzx::kMaxFrameOutput;
constexpr std::uint64_t kMaxFolderBlocks = 0xFFFF;
constexpr std::uint64_t kMaxFolderBytes = 0xFFFFFFFF;
constexpr std::uint32_t kMaxFiles = 0xFFFF;
// Folder numbers 0xFFFD to 0xFFFF mean "continued from or into another cabinet".
constexpr std::uint32_t kMaxFolders = 0xFFFD;

inline std::uint64_t blocksFor(std::uint64_t bytes)
{
    return (bytes + mszip::kBlockSize - 1) / mszip::kBlockSize;
}

// The compression settings a new context starts with, from the environment.
mszip::Method defaultMethod();
bool defaultProbe();
int defaultLevel();

struct TempFile {
    char name[CB_MAX_CAB_PATH] = {};
    INT_PTR handle = -1;
};

struct Folder {
    TCOMP type = tcompTYPE_MSZIP;
    std::uint64_t dataOffset = 0;
    bool hasData = false;
    std::uint32_t blocks = 0; // written so far
};

struct Context {
    ERF *erf = nullptr;
    PFNFCIFILEPLACED filePlaced = nullptr;
    PFNFCIALLOC alloc = nullptr;
    PFNFCIFREE free = nullptr;
    PFNFCIOPEN open = nullptr;
    PFNFCIREAD read = nullptr;
    PFNFCIWRITE write = nullptr;
    PFNFCICLOSE close = nullptr;
    PFNFCISEEK seek = nullptr;
    PFNFCIDELETE remove = nullptr;
    PFNFCIGETTEMPFILE getTempFile = nullptr;
    CCAB ccab;
    void *pv = nullptr;

    TempFile data; // where the data blocks go past the spool's budget
    DataSpool spool;
    std::vector<std::uint8_t> entries; // the file records
    std::uint32_t fileCount = 0;
    std::vector<Folder> folders;
    bool folderOpen = false;
    std::uint64_t folderBytes = 0; // uncompressed bytes of the open folder
    int failure = FCIERR_NONE;     // a failure that leaves the context unusable
    int failureType = 0;

    BlockPipeline pipeline; // MSZIP folders
    lzx::Pipeline lzx;      // LZX folders
    std::uint64_t lzxFolderThreshold = kLzxFolderThreshold;

    Context(PFNFCIALLOC a, PFNFCIFREE f);

    bool lzxFolder() const { return folderOpen && (folders.back().type & tcompMASK_TYPE) == tcompTYPE_LZX; }
};

void setError(ERF *erf, int code, int type = 0);
void fail(Context *c, int code, int type = 0);
// A failure that leaves the context unusable: every later call reports it.
void breakContext(Context *c, int code, int type = 0);
bool writeAll(Context *c, INT_PTR handle, const void *buffer, std::size_t size, int *err);
void writeBlock(Context *c, const DataBlock &block);
void closeFolder(Context *c);
void openFolder(Context *c, TCOMP type);
// Writes every block handed to either pipeline.
void drainBlocks(Context *c);
// Room for input in the open folder's block being filled; `filled` takes
// what was put there and says whether that block (32 KiB) is now complete.
std::uint8_t *inputRoom(Context *c, std::size_t &room);
bool inputFilled(Context *c, std::size_t bytes);
// Input of the open folder not yet handed on, and the blocks handed on but
// not yet written, for the cabinet's worst case.
std::uint64_t inputGathered(const Context *c);
std::uint64_t blocksPending(const Context *c);
// Forgets the open folder's input not yet handed on.
void dropGathered(Context *c);
bool makeTempFile(Context *c, TempFile &file);
bool dropTempFile(Context *c, TempFile &file);
void destroyContext(Context *c);
bool nameNeedsUtf(const char *name);

} // namespace sarnith::cabinet::fci
