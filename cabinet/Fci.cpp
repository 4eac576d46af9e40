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
