#include "cabinet/CabinetReader.h"

#include "cabinet/CabinetFormat.h"
#include "cabinet/CabinetLocator.h"
#include "cabinet/EntryFile.h"
#include "cabinet/Extraction.h"
#include "cabinet/FolderDecoder.h"
#include "cabinet/OtherFolders.h"
#include "platform/DosTime.h"
#include "platform/ExecutePermission.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/PrintableText.h"
#include "platform/ReplacingFile.h"
#include "platform/StoredAttributes.h"
#include "platform/Utf8.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace sarnith::cabinet {

std::string printableName(const std::string &name)
{
    return platform::printableText(name);
}

namespace {

std::string compressionName(unsigned method)
{
    switch (method) {
    case format::kNone:
        return "None";
    case format::kMszip:
        return "MSZIP";
    case format::kQuantum:
        return "Quantum";
    case format::kLzx:
        return "LZX";
    }
    return "Unknown";
}

} // namespace

struct CabinetReader::Impl {
    std::string path;
    platform::File file; // before the decoders, which read it: closed after them
    int fd = -1;         // the file's handle, which the decoders read
    std::uint64_t offset = 0;
    std::uint64_t fileSize = 0;
    format::CabinetRecords records; // without the files, which are kept below
    std::vector<CabinetFolder> folders;
    // A few numbers an entry, and each name once in `names`: the list of
    // CabinetEntry is made only when someone asks for it.
    std::vector<format::FilePlace> places;
    std::vector<StoredEntry> stamps;
    std::string names;
    std::atomic<bool> listed{false}; // `entries` is made (by whichever thread asked first)
    std::mutex listing;
    std::vector<CabinetEntry> entries;
    std::string previous, next;
    // Made on the first extraction that needs them; the decoder reads `fd`.
    std::unique_ptr<FolderDecoder> decoder;
    std::unique_ptr<OtherFolders> others;
    platform::LocalTimes localTimes;

    [[noreturn]] void fail(CabinetFault code, const std::string &what) const { throw CabinetError(code, path, what); }

    std::string_view name(std::size_t index) const
    {
        return std::string_view(names).substr(stamps[index].nameAt, stamps[index].nameBytes);
    }

    void add(const format::FileRecord &file, std::size_t count);
    CabinetEntry entry(std::size_t index) const;

    [[noreturn]] void failOpen(const platform::IoError &e) const
    {
        fail(CabinetFault::Open, e.code() == EINVAL ? "not a regular file" : platform::errnoText(e.code()));
    }

    // Writes the bytes of entry `index` to `out`; its first bytes go to
    // `head` (when they pass through here) for the program rule.
    void copyData(std::size_t index, int out, const std::string &target,
                  const std::function<void(std::size_t)> &written, std::vector<std::uint8_t> &head);
    // Hands the decoded bytes of entry `index` to `piece` in order; false,
    // with nothing handed, when its folder is one for OtherFolders.
    bool decodeData(std::size_t index, const std::function<void(std::span<const std::uint8_t>)> &piece);
};

void CabinetReader::Impl::add(const format::FileRecord &file, std::size_t count)
{
    if (places.empty()) {
        places.reserve(count);
        stamps.reserve(count);
    }
    places.push_back({file.size, file.folderOffset, file.folder});
    StoredEntry stamp;
    stamp.nameAt = static_cast<std::uint32_t>(names.size());
    stamp.date = file.date;
    stamp.time = file.time;
    stamp.attributes = file.attributes;
    // A name flagged as UTF-8 that is not valid UTF-8 is read as Latin-1,
    // so that every name reaching the caller is valid text.
    if ((file.attributes & platform::kAttrNameIsUtf8) && platform::isValidUtf8(file.name))
        names += file.name;
    else
        names += platform::latin1ToUtf8(file.name);
    stamp.nameBytes = static_cast<std::uint16_t>(names.size() - stamp.nameAt);
    stamps.push_back(stamp);
}

CabinetEntry CabinetReader::Impl::entry(std::size_t index) const
{
    const StoredEntry &stamp = stamps[index];
    CabinetEntry e;
    e.attributes = stamp.attributes;
    e.name = name(index);
    e.size = places[index].size;
    const platform::DosTimeParts when = platform::dosTimeParts(stamp.date, stamp.time);
    e.year = when.year;
    e.month = when.month;
    e.day = when.day;
    e.hour = when.hour;
    e.minute = when.minute;
    e.second = when.second;
    return e;
}

void CabinetReader::Impl::copyData(std::size_t index, int out, const std::string &target,
                                   const std::function<void(std::size_t)> &written, std::vector<std::uint8_t> &head)
{
    const std::size_t size = places[index].size;
    const bool decoded = decodeData(index, [&](std::span<const std::uint8_t> bytes) {
        if (head.empty() && size > 0)
            head.assign(bytes.begin(),
                        bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 4)));
        writeEntryBytes(out, bytes, target);
        if (written)
            written(bytes.size());
    });
    if (!decoded) {
        if (!others)
            others = OtherFolders::make(path, offset, records, places, fd);
        others->extract(index, out, std::string(name(index)));
        head.clear(); // not seen here: read back from the file
    }
}

bool CabinetReader::Impl::decodeData(std::size_t index, const std::function<void(std::span<const std::uint8_t>)> &piece)
{
    const format::FilePlace &file = places[index];
    const std::string name(this->name(index));
    if (file.size == 0)
        return true;
    if (file.folder >= records.folders.size())
        fail(CabinetFault::BadFormat, "the data of " + name + " lies partly in another cabinet of its set");
    if (!FolderDecoder::decodes(records.folders[file.folder]))
        return false;

    if (!decoder)
        decoder = std::make_unique<FolderDecoder>(fd, offset, records, path);
    if (decoder->failed() || decoder->folder() != file.folder || decoder->position() > file.folderOffset)
        decoder->start(file.folder);
    std::uint64_t skip = file.folderOffset - decoder->position();
    std::uint64_t left = file.size;
    try {
        while (left > 0) {
            std::span<const std::uint8_t> bytes = decoder->peek();
            if (bytes.empty())
                fail(CabinetFault::BadFormat,
                     cabinetFaultText(CabinetFault::BadFormat) + " (the file reaches past its folder's data)");
            if (skip > 0) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(skip, bytes.size()));
                decoder->consume(n);
                skip -= n;
                continue;
            }
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size()));
            piece(bytes.first(n));
            decoder->consume(n);
            left -= n;
        }
    } catch (const CabinetError &e) {
        if (e.code() == CabinetFault::Write)
            throw;
        throw CabinetError(e.code(), e.path(), e.reason() + " while extracting " + name);
    }
    return true;
}

CabinetReader::CabinetReader(std::unique_ptr<Impl> impl)
    : FImpl(std::move(impl)), FNameText(FImpl->names.data()), FStored(FImpl->stamps.data()),
      FEntryCount(FImpl->stamps.size())
{
}
CabinetReader::CabinetReader(CabinetReader &&) noexcept = default;
CabinetReader &CabinetReader::operator=(CabinetReader &&) noexcept = default;
CabinetReader::~CabinetReader() = default;

CabinetReader CabinetReader::open(const std::string &path, std::uint64_t offset)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    try {
        // A FIFO or a device is refused without waiting on it.
        impl->file = platform::File::openRegular(path, platform::File::Access::Read);
    } catch (const platform::IoError &e) {
        impl->failOpen(e);
    }
    return openImpl(std::move(impl), offset);
}

CabinetReader CabinetReader::openDescriptor(int fd, const std::string &name)
{
    auto impl = std::make_unique<Impl>();
    impl->path = name;
    try {
        impl->file = platform::File::duplicateRegular(fd, name);
    } catch (const platform::IoError &e) {
        impl->failOpen(e);
    }
    return openImpl(std::move(impl), 0);
}

CabinetReader CabinetReader::openImpl(std::unique_ptr<Impl> impl, std::uint64_t offset)
{
    const std::string &path = impl->path;
    impl->offset = offset;
    impl->fd = impl->file.handle();
    try {
        impl->fileSize = impl->file.size();
    } catch (const platform::IoError &e) {
        impl->failOpen(e);
    }
    if (offset > impl->fileSize)
        impl->fail(CabinetFault::Seek, cabinetFaultText(CabinetFault::Seek));
    // A file that does not even begin like a cabinet is told apart from a
    // damaged one, which fails further on.
    char signature[4] = {};
    std::size_t got = 0;
    try {
        got = impl->file.readAt(signature, sizeof signature, offset);
    } catch (const platform::IoError &) {
    }
    if (got != sizeof signature || std::memcmp(signature, "MSCF", 4) != 0)
        impl->fail(CabinetFault::NotACabinet, cabinetFaultText(CabinetFault::NotACabinet));

    Impl &in = *impl;
    in.records = format::readRecords(in.fd, offset, path,
                                     [&in](const format::FileRecord &file, std::size_t count) { in.add(file, count); });
    in.names.shrink_to_fit();
    const format::CabinetRecords &cab = in.records;
    in.previous = platform::latin1ToUtf8(cab.previous);
    in.next = platform::latin1ToUtf8(cab.next);
    for (const auto &f : cab.folders)
        in.folders.push_back({compressionName(f.method()), f.blocks});
    return CabinetReader(std::move(impl));
}

CabinetReader CabinetReader::openAppended(const std::string &path)
{
    const CabinetSearch search = locateCabinet(path);
    if (!search.offset)
        throw CabinetError(CabinetFault::NotACabinet, path, "not a cabinet (no cabinet found in the file)");
    return open(path, *search.offset);
}

const std::string &CabinetReader::path() const
{
    return FImpl->path;
}
std::uint64_t CabinetReader::offset() const
{
    return FImpl->offset;
}
std::uint32_t CabinetReader::length() const
{
    return FImpl->records.length;
}
std::uint64_t CabinetReader::fileSize() const
{
    return FImpl->fileSize;
}
bool CabinetReader::truncated() const
{
    return FImpl->fileSize - FImpl->offset < FImpl->records.length;
}
unsigned CabinetReader::setId() const
{
    return FImpl->records.setId;
}
unsigned CabinetReader::setIndex() const
{
    return FImpl->records.setIndex;
}
const std::string &CabinetReader::previousCabinet() const
{
    return FImpl->previous;
}
const std::string &CabinetReader::nextCabinet() const
{
    return FImpl->next;
}
const std::vector<CabinetFolder> &CabinetReader::folders() const
{
    return FImpl->folders;
}
const std::vector<CabinetEntry> &CabinetReader::entries() const
{
    Impl &impl = *FImpl;
    if (!impl.listed.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(impl.listing);
        if (!impl.listed.load(std::memory_order_relaxed)) {
            impl.entries.reserve(impl.stamps.size());
            for (std::size_t i = 0; i < impl.stamps.size(); ++i)
                impl.entries.push_back(impl.entry(i));
            impl.listed.store(true, std::memory_order_release);
        }
    }
    return impl.entries;
}
std::uint32_t CabinetReader::entrySize(std::size_t index) const
{
    return FImpl->places[index].size;
}
std::uint32_t CabinetReader::entryAttributes(std::size_t index) const
{
    return FImpl->stamps[index].attributes;
}

void CabinetReader::writeEntry(std::size_t index, int fd, const std::string &target,
                               const std::function<void(std::size_t)> &written) const
{
    Impl &impl = *FImpl;
    if (index >= impl.stamps.size())
        impl.fail(CabinetFault::BadArgument, "no entry " + std::to_string(index));
    // An empty file has no head; any other's first bytes are seen on their way.
    std::vector<std::uint8_t> head;
    head.reserve(4);
    impl.copyData(index, fd, target, written, head);
    long long when = 0;
    const bool timed = entryTime(index, when);
    // What finishing the file reads of the entry; no copy of its name.
    CabinetEntry finished;
    finished.size = impl.places[index].size;
    finished.attributes = impl.stamps[index].attributes;
    finishEntryFile(fd, finished, timed ? &when : nullptr, head, target);
}

bool CabinetReader::readEntry(std::size_t index, const std::function<void(std::span<const std::uint8_t>)> &piece) const
{
    Impl &impl = *FImpl;
    if (index >= impl.stamps.size())
        impl.fail(CabinetFault::BadArgument, "no entry " + std::to_string(index));
    return impl.decodeData(index, piece);
}

bool CabinetReader::entryTime(std::size_t index, long long &seconds) const
{
    const StoredEntry &stamp = FImpl->stamps.at(index);
    return FImpl->localTimes.unixSeconds(platform::dosTimeParts(stamp.date, stamp.time), seconds);
}

void CabinetReader::extract(std::size_t index, const std::string &target) const
{
    Impl &impl = *FImpl;
    if (index >= impl.stamps.size())
        impl.fail(CabinetFault::BadArgument, "no entry " + std::to_string(index));

    // Whatever fails before commit() takes the new file away again: nothing
    // partial is left behind.
    std::unique_ptr<platform::ReplacingFile> out = createEntryFile(target);
    writeEntry(index, out->handle(), target);
    commitEntryFile(*out, target);
}

} // namespace sarnith::cabinet
