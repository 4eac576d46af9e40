#include "cabinet/Fci.h"

#include "cabinet/BlockPipeline.h"
#include "cabinet/DataSpool.h"
#include "cabinet/Mszip.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace sarnith::cabinet {

namespace {

constexpr std::uint64_t kHeaderSize = 36;
constexpr std::uint64_t kFolderRecordSize = 8;
constexpr std::uint64_t kFileRecordFixedSize = 16;
constexpr std::uint64_t kDataHeaderSize = 8;
// The most a data block can take in the cabinet: its header and stored input.
constexpr std::uint64_t kWorstBlockRecord = kDataHeaderSize + mszip::kMaxCompressed;
constexpr std::uint64_t kMaxFolderBlocks = 0xFFFF;
constexpr std::uint64_t kMaxFolderBytes = 0xFFFFFFFF;
constexpr std::uint32_t kMaxFiles = 0xFFFF;
// Folder numbers 0xFFFD to 0xFFFF mean "continued from or into another cabinet".
constexpr std::uint32_t kMaxFolders = 0xFFFD;

std::uint64_t blocksFor(std::uint64_t bytes)
{
    return (bytes + mszip::kBlockSize - 1) / mszip::kBlockSize;
}

void put16(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t *p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

mszip::Method defaultMethod()
{
    const char *env = std::getenv("SARNITH_MSZIP");
    if (env && std::strcmp(env, "zlib") == 0)
        return mszip::Method::ZlibDictionary;
    return mszip::Method::Libdeflate;
}

// SARNITH_MSZIP_PROBE=1 stores blocks whose bytes look random without
// deflating them; a knob for measuring it.
bool defaultProbe()
{
    const char *env = std::getenv("SARNITH_MSZIP_PROBE");
    return env && std::strcmp(env, "1") == 0;
}

int defaultLevel()
{
    if (const char *env = std::getenv("SARNITH_MSZIP_LEVEL")) {
        long n = std::strtol(env, nullptr, 10);
        if (n >= 1 && n <= 12)
            return static_cast<int>(n);
    }
    return 6;
}

struct TempFile {
    char name[CB_MAX_CAB_PATH] = {};
    INT_PTR handle = -1;
};

struct Folder {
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

    TempFile data;        // where the data blocks go past the spool's budget
    DataSpool spool;
    std::vector<std::uint8_t> entries; // the file records
    std::uint32_t fileCount = 0;
    std::vector<Folder> folders;
    bool folderOpen = false;
    std::uint64_t folderBytes = 0;  // uncompressed bytes of the open folder
    int failure = FCIERR_NONE;      // a failure that leaves the context unusable
    int failureType = 0;

    BlockPipeline pipeline;

    Context(PFNFCIALLOC a, PFNFCIFREE f);
};

void setError(ERF *erf, int code, int type = 0)
{
    if (erf) {
        erf->erfOper = code;
        erf->erfType = type;
        erf->fError = 1;
    }
}

void fail(Context *c, int code, int type = 0)
{
    setError(c->erf, code, type);
}

void breakContext(Context *c, int code, int type = 0)
{
    if (c->failure == FCIERR_NONE) {
        c->failure = code;
        c->failureType = type;
    }
    fail(c, code, type);
}

bool writeAll(Context *c, INT_PTR handle, const void *buffer, std::size_t size, int *err)
{
    UINT n = c->write(handle, const_cast<void *>(buffer), static_cast<UINT>(size), err, c->pv);
    return n == size;
}

// Writes a compressed block to the data file.
void writeBlock(Context *c, const DataBlock &block)
{
    if (c->failure != FCIERR_NONE)
        return;
    if (block.outSize == 0) {
        breakContext(c, FCIERR_MCI_FAIL);
        return;
    }
    Folder &folder = c->folders[block.folder];
    if (!folder.hasData) {
        folder.hasData = true;
        folder.dataOffset = c->spool.size();
    }
    std::uint8_t header[kDataHeaderSize];
    put32(header, block.checksum);
    put16(header + 4, static_cast<std::uint32_t>(block.outSize));
    put16(header + 6, static_cast<std::uint32_t>(block.inSize));
    int err = 0;
    if (!c->spool.append(header, sizeof header, &err) || !c->spool.append(block.out, block.outSize, &err)) {
        breakContext(c, FCIERR_TEMP_FILE, err);
        return;
    }
    ++folder.blocks;
}

void closeFolder(Context *c)
{
    if (!c->folderOpen)
        return;
    if (c->pipeline.filling().inSize)
        c->pipeline.submit(c->folders.size() - 1);
    c->folderOpen = false;
}

void openFolder(Context *c)
{
    c->folders.push_back(Folder{});
    c->folderOpen = true;
    c->folderBytes = 0;
    c->pipeline.startFolder();
}

bool makeTempFile(Context *c, TempFile &file)
{
    if (!c->getTempFile(file.name, sizeof file.name, c->pv))
        return false;
    int err = 0;
    file.handle = c->open(file.name, FCI_OPEN_READWRITE, 0, &err, c->pv);
    if (file.handle == -1) {
        c->remove(file.name, &err, c->pv);
        file.name[0] = '\0';
        return false;
    }
    return true;
}

bool dropTempFile(Context *c, TempFile &file)
{
    bool ok = true;
    int err = 0;
    if (file.handle != -1 && c->close(file.handle, &err, c->pv) != 0)
        ok = false;
    file.handle = -1;
    if (file.name[0] && c->remove(file.name, &err, c->pv) != 0)
        ok = false;
    file.name[0] = '\0';
    return ok;
}

Context::Context(PFNFCIALLOC a, PFNFCIFREE f)
    : alloc(a), free(f), pipeline(a, f, [this](const DataBlock &block) { writeBlock(this, block); })
{
}

void destroyContext(Context *c)
{
    PFNFCIFREE freeFn = c->free;
    c->~Context();
    freeFn(c);
}

// The flag tells readers to take the name as UTF-8; any other name with high
// bytes is left to them to read in their code page.
bool nameNeedsUtf(const char *name)
{
    for (const char *p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return isValidUtf8(name);
    return false;
}

} // namespace

HFCI FCICreate(ERF *perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf, PFNFCIOPEN pfnopen,
               PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose, PFNFCISEEK pfnseek,
               PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, CCAB *pccab, void *pv)
{
    auto failCreate = [perf](int code, int type = 0) {
        setError(perf, code, type);
        return HFCI{};
    };
    if (!pfnfcifp || !pfna || !pfnf || !pfnopen || !pfnread || !pfnwrite || !pfnclose || !pfnseek || !pfndelete
        || !pfnfcigtf || !pccab)
        return failCreate(FCIERR_ALLOC_FAIL);
    // Reserved areas are not written.
    if (pccab->cbReserveCFHeader || pccab->cbReserveCFFolder || pccab->cbReserveCFData)
        return failCreate(FCIERR_BAD_COMPR_TYPE);
    void *memory = pfna(sizeof(Context));
    if (!memory)
        return failCreate(FCIERR_ALLOC_FAIL);
    Context *c;
    try {
        c = new (memory) Context(pfna, pfnf);
    } catch (...) {
        pfnf(memory);
        return failCreate(FCIERR_ALLOC_FAIL);
    }
    c->erf = perf;
    c->filePlaced = pfnfcifp;
    c->open = pfnopen;
    c->read = pfnread;
    c->write = pfnwrite;
    c->close = pfnclose;
    c->seek = pfnseek;
    c->remove = pfndelete;
    c->getTempFile = pfnfcigtf;
    c->ccab = *pccab;
    c->pv = pv;
    c->pipeline.setMethod(defaultMethod(), defaultLevel(), defaultProbe());
    if (!makeTempFile(c, c->data)) {
        const int reason = errno; // what the callbacks left
        destroyContext(c);
        return failCreate(FCIERR_TEMP_FILE, reason);
    }
    c->spool.attach(pfnread, pfnwrite, pfnseek, pv, c->data.handle);
    return c;
}

void FCISetThreadCount(HFCI hfci, unsigned threads)
{
    auto *c = static_cast<Context *>(hfci);
    if (c)
        c->pipeline.setThreadCount(threads);
}

void FCISetDataMemory(HFCI hfci, std::size_t bytes)
{
    auto *c = static_cast<Context *>(hfci);
    if (c)
        c->spool.setBudget(bytes);
}

BOOL FCIAddFile(HFCI hfci, char *pszSourceFile, char *pszFileName, BOOL fExecute, PFNFCIGETNEXTCABINET,
                PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi, TCOMP typeCompress)
{
    auto *c = static_cast<Context *>(hfci);
    if (!c)
        return 0;
    if (c->failure != FCIERR_NONE) {
        fail(c, c->failure, c->failureType);
        return 0;
    }
    if ((typeCompress & 0x000F) != tcompTYPE_MSZIP) {
        fail(c, FCIERR_BAD_COMPR_TYPE);
        return 0;
    }
    if (!pszSourceFile || !pszFileName || !pfnfcigoi) {
        fail(c, FCIERR_OPEN_SRC);
        return 0;
    }
    const std::size_t nameLength = std::strlen(pszFileName);
    // Readers take a "\" or "/" in a stored name for a directory: a bare name holds neither.
    if (nameLength == 0 || nameLength >= CB_MAX_FILENAME || std::strpbrk(pszFileName, "\\/")) {
        fail(c, FCIERR_CAB_FILE, FCIREFUSED_NAME);
        return 0;
    }
    if (c->fileCount >= kMaxFiles) {
        fail(c, FCIERR_CAB_FILE, FCIREFUSED_TOO_MANY_FILES);
        return 0;
    }
    if (!c->pipeline.start()) {
        breakContext(c, FCIERR_ALLOC_FAIL);
        return 0;
    }

    USHORT date = 0, time = 0, attributes = 0;
    int err = 0;
    INT_PTR source = pfnfcigoi(pszSourceFile, &date, &time, &attributes, &err, c->pv);
    if (source == -1) {
        fail(c, FCIERR_OPEN_SRC, err);
        return 0;
    }
    auto refuse = [&](int code, int type) {
        int closeErr = 0;
        c->close(source, &closeErr, c->pv);
        fail(c, code, type);
        return 0;
    };
    long end = c->seek(source, 0, FCI_SEEK_END, &err, c->pv);
    if (end < 0 || c->seek(source, 0, FCI_SEEK_SET, &err, c->pv) != 0)
        return refuse(FCIERR_READ_SRC, err);
    const std::uint64_t size = static_cast<std::uint64_t>(end);
    // No folder can hold the file: its offsets are 32 bits, its block count 16.
    if (size > kMaxFolderBytes || blocksFor(size) > kMaxFolderBlocks)
        return refuse(FCIERR_CAB_FILE, FCIREFUSED_TOO_LARGE);

    bool newFolder = !c->folderOpen || c->folderBytes > c->ccab.cbFolderThresh
                     || c->folderBytes + size > kMaxFolderBytes
                     || blocksFor(c->folderBytes + size) > kMaxFolderBlocks;

    // Whether the cabinet can take the file is known for certain only once it
    // is compressed. When even stored blocks fit, it goes in at once; when
    // they may not, it goes into a folder of its own after every earlier block
    // has been written, so that it can be taken back whole should the cabinet
    // pass its maximum size. Either way the outcome does not depend on the
    // number of threads.
    const std::uint64_t limit = c->ccab.cb ? c->ccab.cb : 0xFFFFFFFFu;
    const std::uint64_t entrySize = kFileRecordFixedSize + nameLength + 1;
    auto worstCase = [&] {
        std::uint64_t pending = c->folderOpen ? c->pipeline.filling().inSize : 0;
        std::uint64_t blocks = c->pipeline.pending();
        if (newFolder)
            blocks += (pending ? 1 : 0) + blocksFor(size);
        else
            blocks += blocksFor(pending + size);
        return kHeaderSize + kFolderRecordSize * (c->folders.size() + (newFolder ? 1 : 0)) + c->entries.size()
               + entrySize + c->spool.size() + blocks * kWorstBlockRecord;
    };
    // The cabinet's size with this file's record and what has been written.
    auto writtenSize = [&] {
        return kHeaderSize + kFolderRecordSize * c->folders.size() + c->entries.size() + entrySize + c->spool.size();
    };
    const bool tentative = worstCase() > limit;
    if (tentative) {
        closeFolder(c);
        c->pipeline.drain();
        if (c->failure != FCIERR_NONE)
            return refuse(c->failure, c->failureType);
        newFolder = true;
    }
    if (newFolder && c->folders.size() >= kMaxFolders)
        return refuse(FCIERR_CAB_FILE, FCIREFUSED_TOO_MANY_FOLDERS);
    const std::uint64_t dataBefore = c->spool.size();
    const std::size_t foldersBefore = c->folders.size();
    // Takes the tentative file back: its folder and its blocks.
    auto takeBack = [&] {
        c->pipeline.drain();
        c->pipeline.startFolder(); // drops a block half filled
        c->folders.resize(foldersBefore);
        c->folderOpen = false;
        int truncateErr = 0;
        if (!c->spool.truncate(dataBefore, &truncateErr))
            breakContext(c, FCIERR_TEMP_FILE, truncateErr);
        return refuse(FCIERR_CAB_FILE, FCIREFUSED_CABINET_FULL);
    };

    if (newFolder) {
        closeFolder(c);
        openFolder(c);
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(c->folderBytes);
    std::uint64_t remaining = size;
    while (remaining) {
        DataBlock &slot = c->pipeline.filling();
        UINT want = static_cast<UINT>(std::min<std::uint64_t>(remaining, mszip::kBlockSize - slot.inSize));
        UINT got = c->read(source, slot.in + slot.inSize, want, &err, c->pv);
        if (got != want) {
            // What was read stays in the folder unreferenced; the cabinet stays valid.
            if (got < want) { // not the failure value
                slot.inSize += got;
                c->folderBytes += got;
            }
            if (slot.inSize == mszip::kBlockSize)
                c->pipeline.submit(c->folders.size() - 1);
            return refuse(FCIERR_READ_SRC, err);
        }
        slot.inSize += got;
        c->folderBytes += got;
        remaining -= got;
        if (slot.inSize == mszip::kBlockSize) {
            c->pipeline.submit(c->folders.size() - 1);
            // Each block is reported, so that a request to stop is heard within one.
            if (pfnfcis && pfnfcis(statusFile, 0, mszip::kBlockSize, c->pv) == -1)
                breakContext(c, FCIERR_USER_ABORT);
        }
        if (c->failure != FCIERR_NONE)
            return refuse(c->failure, c->failureType);
        // No need to compress the rest once what is written is too much.
        if (tentative && writtenSize() > limit)
            return takeBack();
    }
    if (tentative) {
        closeFolder(c);
        c->pipeline.drain();
        if (c->failure != FCIERR_NONE)
            return refuse(c->failure, c->failureType);
        if (writtenSize() > limit)
            return takeBack();
    }
    c->close(source, &err, c->pv);

    USHORT stored = attributes & ~(_A_EXEC | _A_NAME_IS_UTF);
    if (fExecute)
        stored |= _A_EXEC;
    if (nameNeedsUtf(pszFileName))
        stored |= _A_NAME_IS_UTF;
    std::uint8_t entry[kFileRecordFixedSize + CB_MAX_FILENAME];
    put32(entry, static_cast<std::uint32_t>(size));
    put32(entry + 4, offset);
    put16(entry + 8, static_cast<std::uint32_t>(c->folders.size() - 1));
    put16(entry + 10, date);
    put16(entry + 12, time);
    put16(entry + 14, stored);
    std::memcpy(entry + kFileRecordFixedSize, pszFileName, nameLength + 1);
    c->entries.insert(c->entries.end(), entry, entry + entrySize);
    ++c->fileCount;
    c->filePlaced(&c->ccab, pszFileName, static_cast<long>(size), 0, c->pv);
    if (pfnfcis && pfnfcis(statusFile, static_cast<ULONG>(size), static_cast<ULONG>(size), c->pv) == -1) {
        breakContext(c, FCIERR_USER_ABORT);
        return 0;
    }
    return 1;
}

BOOL FCIFlushCabinet(HFCI hfci, BOOL, PFNFCIGETNEXTCABINET, PFNFCISTATUS pfnfcis)
{
    auto *c = static_cast<Context *>(hfci);
    if (!c)
        return 0;
    if (c->failure == FCIERR_NONE && c->pipeline.started()) {
        closeFolder(c);
        c->pipeline.drain();
    }
    if (c->failure != FCIERR_NONE) {
        fail(c, c->failure, c->failureType);
        return 0;
    }

    std::string path = std::string(c->ccab.szCabPath) + c->ccab.szCab;
    int err = 0;
    INT_PTR cabinet = c->open(path.data(), FCI_OPEN_READWRITE, 0, &err, c->pv);
    if (cabinet == -1) {
        fail(c, FCIERR_CAB_FILE, err);
        return 0;
    }
    const std::uint64_t folderCount = c->folders.size();
    const std::uint64_t entriesStart = kHeaderSize + kFolderRecordSize * folderCount;
    const std::uint64_t dataStart = entriesStart + c->entries.size();
    const std::uint64_t total = dataStart + c->spool.size();

    // The header, the folders and the file records go out in one write, the
    // data after them.
    std::vector<std::uint8_t> head(dataStart);
    std::uint8_t *header = head.data();
    std::memcpy(header, "MSCF", 4);
    put32(header + 8, static_cast<std::uint32_t>(total));
    put32(header + 16, static_cast<std::uint32_t>(entriesStart));
    header[24] = 3; // version 1.3
    header[25] = 1;
    put16(header + 26, static_cast<std::uint32_t>(folderCount));
    put16(header + 28, c->fileCount);
    put16(header + 30, 0); // no previous or next cabinet, no reserved areas
    put16(header + 32, c->ccab.setID);
    // The record counts cabinets of a set from 1, the file from 0.
    put16(header + 34, static_cast<std::uint32_t>(c->ccab.iCab > 0 ? c->ccab.iCab - 1 : 0));
    for (std::size_t i = 0; i < folderCount; ++i) {
        const Folder &folder = c->folders[i];
        std::uint8_t *record = header + kHeaderSize + kFolderRecordSize * i;
        put32(record,
              static_cast<std::uint32_t>(dataStart + (folder.hasData ? folder.dataOffset : c->spool.size())));
        put16(record + 4, folder.blocks);
        put16(record + 6, tcompTYPE_MSZIP);
    }
    if (!c->entries.empty())
        std::memcpy(header + entriesStart, c->entries.data(), c->entries.size());
    int result = writeAll(c, cabinet, head.data(), head.size(), &err) ? FCIERR_NONE : FCIERR_CAB_FILE;
    if (result == FCIERR_NONE)
        result = c->spool.copyTo(cabinet, &err);
    int closeErr = 0;
    if (c->close(cabinet, &closeErr, c->pv) != 0 && result == FCIERR_NONE) {
        result = FCIERR_CAB_FILE;
        err = closeErr;
    }
    if (result == FCIERR_NONE && pfnfcis)
        pfnfcis(statusCabinet, 0, static_cast<ULONG>(total), c->pv);

    // Ready for the next cabinet.
    c->folders.clear();
    c->folderOpen = false;
    c->fileCount = 0;
    c->entries.clear();
    int clearErr = 0;
    if (!c->spool.clear(&clearErr))
        breakContext(c, FCIERR_TEMP_FILE, clearErr);
    if (result != FCIERR_NONE) {
        fail(c, result, err);
        return 0;
    }
    return 1;
}

BOOL FCIDestroy(HFCI hfci)
{
    auto *c = static_cast<Context *>(hfci);
    if (!c)
        return 0;
    c->pipeline.stop();
    const bool ok = dropTempFile(c, c->data);
    destroyContext(c);
    return ok ? 1 : 0;
}

} // namespace sarnith::cabinet
