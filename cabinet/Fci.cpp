#include "cabinet/Fci.h"

#include "cabinet/FciContext.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace sarnith::cabinet {

using namespace fci;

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
    if (c) {
        c->pipeline.setThreadCount(threads);
        c->lzx.setThreadCount(threads);
    }
}

void FCISetLzxFolderThreshold(HFCI hfci, ULONG bytes)
{
    auto *c = static_cast<Context *>(hfci);
    if (c)
        c->lzxFolderThreshold = bytes;
}

void FCISetDataMemory(HFCI hfci, std::size_t bytes)
{
    auto *c = static_cast<Context *>(hfci);
    if (c)
        c->spool.setBudget(bytes);
}

namespace {

// Whether FCIAddFile may begin at all: the context unbroken, the compression
// written, a bare name that fits a record, room for one more file.
bool mayAddFile(Context *c, const char *source, const char *name, PFNFCIGETOPENINFO getOpenInfo, TCOMP typeCompress)
{
    if (c->failure != FCIERR_NONE) {
        fail(c, c->failure, c->failureType);
        return false;
    }
    const TCOMP type = typeCompress & tcompMASK_TYPE;
    const TCOMP window = typeCompress & tcompMASK_LZX_WINDOW;
    if (type != tcompTYPE_MSZIP
        && (type != tcompTYPE_LZX || window < tcompLZX_WINDOW_LO || window > tcompLZX_WINDOW_HI)) {
        fail(c, FCIERR_BAD_COMPR_TYPE);
        return false;
    }
    if (!source || !name || !getOpenInfo) {
        fail(c, FCIERR_OPEN_SRC);
        return false;
    }
    const std::size_t nameLength = std::strlen(name);
    // Readers take a "\" or "/" in a stored name for a directory: a bare name holds neither.
    if (nameLength == 0 || nameLength >= CB_MAX_FILENAME || std::strpbrk(name, "\\/")) {
        fail(c, FCIERR_CAB_FILE, FCIREFUSED_NAME);
        return false;
    }
    if (c->fileCount >= kMaxFiles) {
        fail(c, FCIERR_CAB_FILE, FCIREFUSED_TOO_MANY_FILES);
        return false;
    }
    if (!c->pipeline.start()) {
        breakContext(c, FCIERR_ALLOC_FAIL);
        return false;
    }
    return true;
}

// One file on its way into the cabinet: opened, placed in a folder, read
// block by block into the pipeline, then recorded.
class FileAddition {
public:
    FileAddition(Context *c, char *name, TCOMP type)
        : FContext(c), FName(name), FNameLength(std::strlen(name)), FType(folderType(type))
    {
    }

    // MSZIP, or LZX with its window.
    static TCOMP folderType(TCOMP type)
    {
        if ((type & tcompMASK_TYPE) == tcompTYPE_MSZIP)
            return tcompTYPE_MSZIP;
        return static_cast<TCOMP>(type & (tcompMASK_TYPE | tcompMASK_LZX_WINDOW));
    }

    // Opens the source through the callback and learns its size; false (the
    // error set) when it cannot be opened, measured or held by one folder.
    bool open(char *sourcePath, PFNFCIGETOPENINFO getOpenInfo)
    {
        int err = 0;
        FSource = getOpenInfo(sourcePath, &FDate, &FTime, &FAttributes, &err, FContext->pv);
        if (FSource == -1) {
            fail(FContext, FCIERR_OPEN_SRC, err);
            return false;
        }
        const long end = FContext->seek(FSource, 0, FCI_SEEK_END, &err, FContext->pv);
        if (end < 0 || FContext->seek(FSource, 0, FCI_SEEK_SET, &err, FContext->pv) != 0)
            return refuse(FCIERR_READ_SRC, err);
        FSize = static_cast<std::uint64_t>(end);
        // No folder can hold the file: its offsets are 32 bits, its block count 16.
        if (FSize > kMaxFolderBytes || blocksFor(FSize) > kMaxFolderBlocks)
            return refuse(FCIERR_CAB_FILE, FCIREFUSED_TOO_LARGE);
        return true;
    }

    // Chooses the file's folder. Whether the cabinet can take the file is
    // known for certain only once it is compressed. When even stored blocks
    // fit, it goes in at once; when they may not, it goes into a folder of
    // its own after every earlier block has been written, so that it can be
    // taken back whole should the cabinet pass its maximum size. Either way
    // the outcome does not depend on the number of threads.
    bool place()
    {
        Context *c = FContext;
        const std::uint64_t threshold = lzx() ? c->lzxFolderThreshold : c->ccab.cbFolderThresh;
        FNewFolder = !c->folderOpen || c->folders.back().type != FType || c->folderBytes > threshold
                     || c->folderBytes + FSize > kMaxFolderBytes
                     || blocksFor(c->folderBytes + FSize) > kMaxFolderBlocks;
        FLimit = c->ccab.cb ? c->ccab.cb : 0xFFFFFFFFu;
        FTentative = worstCase() > FLimit;
        if (FTentative) {
            closeFolder(c);
            drainBlocks(c);
            if (c->failure != FCIERR_NONE)
                return refuse(c->failure, c->failureType);
            FNewFolder = true;
        }
        if (FNewFolder && c->folders.size() >= kMaxFolders)
            return refuse(FCIERR_CAB_FILE, FCIREFUSED_TOO_MANY_FOLDERS);
        FDataBefore = c->spool.size();
        FFoldersBefore = c->folders.size();
        if (FNewFolder) {
            closeFolder(c);
            openFolder(c, FType);
        }
        FOffset = static_cast<std::uint32_t>(c->folderBytes);
        return true;
    }

    // Reads the file into the folder's blocks; false (the error set, a
    // tentative file taken back) when it does not go in.
    bool copy(PFNFCISTATUS status)
    {
        Context *c = FContext;
        int err = 0;
        std::uint64_t remaining = FSize;
        while (remaining) {
            std::size_t room = 0;
            std::uint8_t *to = inputRoom(c, room);
            UINT want = static_cast<UINT>(std::min<std::uint64_t>(remaining, room));
            UINT got = c->read(FSource, to, want, &err, c->pv);
            if (got != want) {
                // What was read stays in the folder unreferenced; the cabinet stays valid.
                if (got > 0 && got < want) // not the failure value
                    inputFilled(c, got);
                return refuse(FCIERR_READ_SRC, err);
            }
            remaining -= got;
            if (inputFilled(c, got)) {
                // Each block is reported, so that a request to stop is heard within one.
                if (status && status(statusFile, 0, mszip::kBlockSize, c->pv) == -1)
                    breakContext(c, FCIERR_USER_ABORT);
            }
            if (c->failure != FCIERR_NONE)
                return refuse(c->failure, c->failureType);
            // No need to compress the rest once what is written is too much.
            if (FTentative && writtenSize() > FLimit)
                return takeBack();
        }
        if (FTentative) {
            closeFolder(c);
            drainBlocks(c);
            if (c->failure != FCIERR_NONE)
                return refuse(c->failure, c->failureType);
            if (writtenSize() > FLimit)
                return takeBack();
        }
        c->close(FSource, &err, c->pv);
        return true;
    }

    // Adds the file's record and reports it placed; false when the status
    // callback asks to stop.
    bool record(BOOL execute, PFNFCISTATUS status)
    {
        Context *c = FContext;
        USHORT stored = FAttributes & ~(_A_EXEC | _A_NAME_IS_UTF);
        if (execute)
            stored |= _A_EXEC;
        if (nameNeedsUtf(FName))
            stored |= _A_NAME_IS_UTF;
        std::uint8_t entry[kFileRecordFixedSize + CB_MAX_FILENAME];
        putLe32(entry, static_cast<std::uint32_t>(FSize));
        putLe32(entry + 4, FOffset);
        putLe16(entry + 8, static_cast<std::uint32_t>(c->folders.size() - 1));
        putLe16(entry + 10, FDate);
        putLe16(entry + 12, FTime);
        putLe16(entry + 14, stored);
        std::memcpy(entry + kFileRecordFixedSize, FName, FNameLength + 1);
        c->entries.insert(c->entries.end(), entry, entry + entrySize());
        ++c->fileCount;
        c->filePlaced(&c->ccab, FName, static_cast<long>(FSize), 0, c->pv);
        if (status && status(statusFile, static_cast<ULONG>(FSize), static_cast<ULONG>(FSize), c->pv) == -1) {
            breakContext(c, FCIERR_USER_ABORT);
            return false;
        }
        return true;
    }

private:
    std::uint64_t entrySize() const { return kFileRecordFixedSize + FNameLength + 1; }

    bool lzx() const { return (FType & tcompMASK_TYPE) == tcompTYPE_LZX; }

    // The most the cabinet can grow to with this file in it.
    std::uint64_t worstCase()
    {
        Context *c = FContext;
        std::uint64_t pending = inputGathered(c);
        std::uint64_t blocks = blocksPending(c);
        if (FNewFolder)
            blocks += (pending ? 1 : 0) + blocksFor(FSize);
        else
            blocks += blocksFor(pending + FSize);
        return kHeaderSize + kFolderRecordSize * (c->folders.size() + (FNewFolder ? 1 : 0)) + c->entries.size()
               + entrySize() + c->spool.size() + blocks * (lzx() ? kWorstLzxBlockRecord : kWorstBlockRecord);
    }

    // The cabinet's size with this file's record and what has been written.
    std::uint64_t writtenSize() const
    {
        const Context *c = FContext;
        return kHeaderSize + kFolderRecordSize * c->folders.size() + c->entries.size() + entrySize() + c->spool.size();
    }

    bool refuse(int code, int type)
    {
        int closeErr = 0;
        FContext->close(FSource, &closeErr, FContext->pv);
        fail(FContext, code, type);
        return false;
    }

    // Takes the tentative file back: its folder and its blocks.
    bool takeBack()
    {
        Context *c = FContext;
        drainBlocks(c);
        dropGathered(c); // drops a block half filled
        c->folders.resize(FFoldersBefore);
        c->folderOpen = false;
        int truncateErr = 0;
        if (!c->spool.truncate(FDataBefore, &truncateErr))
            breakContext(c, FCIERR_TEMP_FILE, truncateErr);
        return refuse(FCIERR_CAB_FILE, FCIREFUSED_CABINET_FULL);
    }

    Context *FContext;
    char *FName;
    std::size_t FNameLength;
    INT_PTR FSource = -1;
    USHORT FDate = 0, FTime = 0, FAttributes = 0;
    std::uint64_t FSize = 0;
    bool FNewFolder = false, FTentative = false;
    std::uint64_t FLimit = 0, FDataBefore = 0;
    std::size_t FFoldersBefore = 0;
    std::uint32_t FOffset = 0;
    TCOMP FType;
};

} // namespace

BOOL FCIAddFile(HFCI hfci, char *pszSourceFile, char *pszFileName, BOOL fExecute, PFNFCIGETNEXTCABINET,
                PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi, TCOMP typeCompress)
{
    auto *c = static_cast<Context *>(hfci);
    if (!c || !mayAddFile(c, pszSourceFile, pszFileName, pfnfcigoi, typeCompress))
        return 0;
    FileAddition file(c, pszFileName, typeCompress);
    return file.open(pszSourceFile, pfnfcigoi) && file.place() && file.copy(pfnfcis) && file.record(fExecute, pfnfcis);
}

BOOL FCIFlushCabinet(HFCI hfci, BOOL, PFNFCIGETNEXTCABINET, PFNFCISTATUS pfnfcis)
{
    auto *c = static_cast<Context *>(hfci);
    if (!c)
        return 0;
    if (c->failure == FCIERR_NONE && c->pipeline.started()) {
        closeFolder(c);
        drainBlocks(c);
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
    putLe32(header + 8, static_cast<std::uint32_t>(total));
    putLe32(header + 16, static_cast<std::uint32_t>(entriesStart));
    header[24] = 3; // version 1.3
    header[25] = 1;
    putLe16(header + 26, static_cast<std::uint32_t>(folderCount));
    putLe16(header + 28, c->fileCount);
    putLe16(header + 30, 0); // no previous or next cabinet, no reserved areas
    putLe16(header + 32, c->ccab.setID);
    // The record counts cabinets of a set from 1, the file from 0.
    putLe16(header + 34, static_cast<std::uint32_t>(c->ccab.iCab > 0 ? c->ccab.iCab - 1 : 0));
    for (std::size_t i = 0; i < folderCount; ++i) {
        const Folder &folder = c->folders[i];
        std::uint8_t *record = header + kHeaderSize + kFolderRecordSize * i;
        putLe32(record, static_cast<std::uint32_t>(dataStart + (folder.hasData ? folder.dataOffset : c->spool.size())));
        putLe16(record + 4, folder.blocks);
        putLe16(record + 6, folder.type);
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
    c->lzx.stop();
    const bool ok = dropTempFile(c, c->data);
    destroyContext(c);
    return ok ? 1 : 0;
}

} // namespace sarnith::cabinet
