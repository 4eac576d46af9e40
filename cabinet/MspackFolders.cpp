#include "cabinet/MspackFolders.h"

#include "cabinet/CabinetError.h"
#include "platform/IoError.h"

namespace sarnith::cabinet {

namespace {

CabinetFault faultOf(int mspackError)
{
    switch (mspackError) {
    case MSPACK_ERR_ARGS:
        return CabinetFault::BadArgument;
    case MSPACK_ERR_OPEN:
        return CabinetFault::Open;
    case MSPACK_ERR_READ:
        return CabinetFault::Read;
    case MSPACK_ERR_WRITE:
        return CabinetFault::Write;
    case MSPACK_ERR_SEEK:
        return CabinetFault::Seek;
    case MSPACK_ERR_NOMEMORY:
        return CabinetFault::NoMemory;
    case MSPACK_ERR_SIGNATURE:
        return CabinetFault::NotACabinet;
    case MSPACK_ERR_CHECKSUM:
        return CabinetFault::Checksum;
    case MSPACK_ERR_DECRUNCH:
        return CabinetFault::Decompression;
    }
    return CabinetFault::BadFormat;
}

std::string withMessages(std::string text, const std::vector<std::string> &messages)
{
    for (const auto &m : messages)
        text += "; " + m;
    return text;
}

} // namespace

std::unique_ptr<OtherFolders> OtherFolders::make(const std::string &path, std::uint64_t offset,
                                                 const format::CabinetRecords &records,
                                                 const std::vector<format::FilePlace> &places, int fd)
{
    return std::make_unique<MspackFolders>(path, offset, records, places, fd);
}

MspackFolders::MspackFolders(const std::string &path, std::uint64_t offset, const format::CabinetRecords &records,
                             const std::vector<format::FilePlace> &places, int fd)
    : FPath(path), FRecords(records), FPlaces(places)
{
    FSystem.windowPath = path;
    FSystem.windowFd = fd;
    FSystem.windowBase = static_cast<off_t>(offset);
}

MspackFolders::~MspackFolders()
{
    release();
}

void MspackFolders::extract(std::size_t index, int fd, const std::string &entryName)
{
    if (!FCabinet)
        reopen();
    if (!FCabinet)
        fail(FLastError, cabinetFaultText(faultOf(FLastError)) + " while extracting " + entryName);
    FSystem.messages.clear();
    FSystem.lastErrno = 0;
    FSystem.outputPath = "output";
    FSystem.outputFd = fd;
    const int code = FDecompressor->extract(FDecompressor, FFiles[index], "output");
    FSystem.outputFd = -1;
    if (code == MSPACK_ERR_OK)
        return;
    std::vector<std::string> messages = std::move(FSystem.messages);
    // libmspack keeps a folder's state between files, and after a failed
    // extraction that state stays failed: start afresh for the next file.
    reopen();
    FSystem.messages = std::move(messages);
    std::string what = cabinetFaultText(faultOf(code));
    if ((code == MSPACK_ERR_WRITE || code == MSPACK_ERR_OPEN) && FSystem.lastErrno)
        what += std::string(": ") + platform::errnoText(FSystem.lastErrno);
    fail(code, what + " while extracting " + entryName);
}

void MspackFolders::release()
{
    if (FDecompressor) {
        if (FCabinet)
            FDecompressor->close(FDecompressor, FCabinet);
        mspack_destroy_cab_decompressor(FDecompressor);
    }
    FDecompressor = nullptr;
    FCabinet = nullptr;
    FFiles.clear();
}

void MspackFolders::reopen()
{
    release();
    int selfTest = MSPACK_ERR_OK;
    MSPACK_SYS_SELFTEST(selfTest);
    FLastError = selfTest;
    if (selfTest != MSPACK_ERR_OK)
        return;
    FDecompressor = mspack_create_cab_decompressor(&FSystem.base);
    if (!FDecompressor) {
        FLastError = MSPACK_ERR_NOMEMORY;
        return;
    }
    FCabinet = FDecompressor->open(FDecompressor, FPath.c_str());
    if (FCabinet)
        for (mscabd_file *f = FCabinet->files; f; f = f->next)
            FFiles.push_back(f);
    FLastError = FCabinet ? MSPACK_ERR_OK : FDecompressor->last_error(FDecompressor);
    if (!agrees()) {
        release();
        if (FLastError == MSPACK_ERR_OK)
            FLastError = MSPACK_ERR_DATAFORMAT;
    }
}

bool MspackFolders::agrees() const
{
    if (!FCabinet || FFiles.size() != FPlaces.size())
        return false;
    std::vector<const mscabd_folder *> folders;
    for (const mscabd_folder *f = FCabinet->folders; f; f = f->next)
        folders.push_back(f);
    if (folders.size() != FRecords.folders.size())
        return false;
    for (std::size_t i = 0; i < FFiles.size(); ++i) {
        const mscabd_file &file = *FFiles[i];
        const format::FilePlace &record = FPlaces[i];
        // An entry continued from or into another cabinet is never extracted
        // from this one; libmspack places it in a folder of its own choosing.
        if (record.folder >= folders.size())
            continue;
        if (file.folder != folders[record.folder] || file.offset != record.folderOffset || file.length != record.size)
            return false;
    }
    return true;
}

void MspackFolders::fail(int code, const std::string &what) const
{
    throw CabinetError(faultOf(code), FPath, withMessages(what, FSystem.messages));
}

} // namespace sarnith::cabinet
