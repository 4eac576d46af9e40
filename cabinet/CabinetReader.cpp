#include "cabinet/CabinetReader.h"

#include "cabinet/CabinetFormat.h"
#include "cabinet/CabinetLocator.h"
#include "cabinet/Extraction.h"
#include "cabinet/FolderDecoder.h"
#include "cabinet/MspackFolders.h"
#include "platform/File.h"
#include "platform/PrintableText.h"
#include "platform/Utf8.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::cabinet {

std::string printableName(const std::string &name)
{
    return printableText(name);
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

CabinetEntry entryOf(const format::FileRecord &file)
{
    CabinetEntry e;
    e.attributes = file.attributes;
    // A name flagged as UTF-8 that is not valid UTF-8 is read as Latin-1,
    // so that every name reaching the caller is valid text.
    e.name = (e.has(kAttrNameIsUtf8) && isValidUtf8(file.name)) ? file.name : latin1ToUtf8(file.name);
    e.size = file.size;
    e.year = (file.date >> 9) + 1980;
    e.month = (file.date >> 5) & 0x0F;
    e.day = file.date & 0x1F;
    e.hour = file.time >> 11;
    e.minute = (file.time >> 5) & 0x3F;
    e.second = (file.time << 1) & 0x3E;
    return e;
}

// A fresh file in `directory` that nobody else can have opened: created here
// with O_EXCL, never through a link.
int createSibling(const std::string &directory, std::string &path)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto ticks = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        char name[64];
        std::snprintf(name, sizeof name, ".cab%ld-%u-%llx.part", static_cast<long>(::getpid()),
                      counter++, ticks & 0xFFFFFFFFull);
        path = directory + name;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool entryTime(const CabinetEntry &e, std::time_t &result)
{
    if (e.month < 1 || e.month > 12 || e.day < 1 || e.day > 31 || e.hour > 23 || e.minute > 59
        || e.second > 59)
        return false;
    std::tm t{};
    t.tm_year = e.year - 1900;
    t.tm_mon = e.month - 1;
    t.tm_mday = e.day;
    t.tm_hour = e.hour;
    t.tm_min = e.minute;
    t.tm_sec = e.second;
    t.tm_isdst = -1;
    result = std::mktime(&t);
    return result != static_cast<std::time_t>(-1);
}

bool writeAll(int fd, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file an entry is written to: the target itself when nothing is there
// yet (created with O_EXCL, so never through a link), otherwise a new file
// beside it that replaces it once complete.
struct Output {
    int fd = -1;
    std::string path;
    bool beside = false;
};

Output createOutput(const std::string &target)
{
    Output out;
    // Read and write: the program rule reads the file's first bytes back.
    out.fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    out.path = target;
    if (out.fd < 0 && errno == EEXIST) {
        const std::string directory = directoryPart(target);
        out.fd = createSibling(directory.empty() ? std::string("./") : directory, out.path);
        out.beside = true;
    }
    if (out.fd < 0)
        throw CabinetError(CabinetFault::Write, target,
                            target + ": cannot create a file: " + std::strerror(errno));
    return out;
}

} // namespace

struct CabinetReader::Impl {
    std::string path;
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t fileSize = 0;
    format::CabinetRecords records;
    std::vector<CabinetFolder> folders;
    std::vector<CabinetEntry> entries;
    std::string previous, next;
    // Made on the first extraction that needs them; the decoder reads `fd`.
    std::unique_ptr<FolderDecoder> decoder;
    std::unique_ptr<MspackFolders> mspack;
    bool ownDescriptor = false; // the cabinet is the caller's open file, not a name

    ~Impl()
    {
        decoder.reset();
        if (fd >= 0)
            ::close(fd);
    }

    [[noreturn]] void fail(CabinetFault code, const std::string &what) const
    {
        throw CabinetError(code, path, path + ": " + what);
    }

    // Writes the bytes of entry `index` to `out`.
    void copyData(std::size_t index, int out, const std::string &target);
};

void CabinetReader::Impl::copyData(std::size_t index, int out, const std::string &target)
{
    const format::FileRecord &file = records.files[index];
    const std::string &name = entries[index].name;
    if (file.size == 0)
        return;
    if (file.folder >= records.folders.size())
        fail(CabinetFault::BadFormat, "the data of " + name + " lies partly in another cabinet of its set");
    if (!FolderDecoder::decodes(records.folders[file.folder])) {
        if (!mspack)
            mspack = std::make_unique<MspackFolders>(path, offset, entries.size(), ownDescriptor ? fd : -1);
        mspack->extract(index, out, name);
        return;
    }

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
                fail(CabinetFault::BadFormat, cabinetFaultText(CabinetFault::BadFormat) + " (the file reaches past its folder's data)");
            if (skip > 0) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(skip, bytes.size()));
                decoder->consume(n);
                skip -= n;
                continue;
            }
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size()));
            if (!writeAll(out, bytes.data(), n))
                throw CabinetError(CabinetFault::Write, target,
                                    target + ": cannot write the file: " + std::strerror(errno));
            decoder->consume(n);
            left -= n;
        }
    } catch (const CabinetError &e) {
        if (e.code() == CabinetFault::Write)
            throw;
        throw CabinetError(e.code(), e.path(), std::string(e.what()) + " while extracting " + name);
    }
}

CabinetReader::CabinetReader(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}
CabinetReader::CabinetReader(CabinetReader &&) noexcept = default;
CabinetReader &CabinetReader::operator=(CabinetReader &&) noexcept = default;
CabinetReader::~CabinetReader() = default;

CabinetReader CabinetReader::open(const std::string &path, std::uint64_t offset)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    // Not waiting on a FIFO or a device while it is looked at.
    impl->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return openImpl(std::move(impl), offset);
}

CabinetReader CabinetReader::openDescriptor(int fd, const std::string &name)
{
    auto impl = std::make_unique<Impl>();
    impl->path = name;
    impl->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    impl->ownDescriptor = true;
    return openImpl(std::move(impl), 0);
}

CabinetReader CabinetReader::openImpl(std::unique_ptr<Impl> impl, std::uint64_t offset)
{
    const std::string &path = impl->path;
    impl->offset = offset;
    struct stat st;
    if (impl->fd < 0 || ::fstat(impl->fd, &st) != 0)
        impl->fail(CabinetFault::Open, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        impl->fail(CabinetFault::Open, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    if (::fcntl(impl->fd, F_SETFL, ::fcntl(impl->fd, F_GETFL) & ~O_NONBLOCK) != 0)
        impl->fail(CabinetFault::Open, std::strerror(errno));
    impl->fileSize = static_cast<std::uint64_t>(st.st_size);
    if (offset > impl->fileSize)
        impl->fail(CabinetFault::Seek, cabinetFaultText(CabinetFault::Seek));
    // A file that does not even begin like a cabinet is told apart from a
    // damaged one, which fails further on.
    char signature[4] = {};
    if (::pread(impl->fd, signature, sizeof signature, static_cast<off_t>(offset)) != sizeof signature
        || std::memcmp(signature, "MSCF", 4) != 0)
        impl->fail(CabinetFault::NotACabinet, cabinetFaultText(CabinetFault::NotACabinet));

    impl->records = format::readRecords(impl->fd, offset, path);
    const format::CabinetRecords &cab = impl->records;
    impl->previous = latin1ToUtf8(cab.previous);
    impl->next = latin1ToUtf8(cab.next);
    for (const auto &f : cab.folders)
        impl->folders.push_back({compressionName(f.method()), f.blocks});
    impl->entries.reserve(cab.files.size());
    for (const auto &f : cab.files)
        impl->entries.push_back(entryOf(f));
    return CabinetReader(std::move(impl));
}

CabinetReader CabinetReader::openAppended(const std::string &path)
{
    const CabinetSearch search = locateCabinet(path);
    if (!search.offset)
        throw CabinetError(CabinetFault::NotACabinet, path, path + ": not a cabinet (no cabinet found in the file)");
    return open(path, *search.offset);
}

const std::string &CabinetReader::path() const { return FImpl->path; }
std::uint64_t CabinetReader::offset() const { return FImpl->offset; }
std::uint32_t CabinetReader::length() const { return FImpl->records.length; }
std::uint64_t CabinetReader::fileSize() const { return FImpl->fileSize; }
bool CabinetReader::truncated() const
{
    return FImpl->fileSize - FImpl->offset < FImpl->records.length;
}
unsigned CabinetReader::setId() const { return FImpl->records.setId; }
unsigned CabinetReader::setIndex() const { return FImpl->records.setIndex; }
const std::string &CabinetReader::previousCabinet() const { return FImpl->previous; }
const std::string &CabinetReader::nextCabinet() const { return FImpl->next; }
const std::vector<CabinetFolder> &CabinetReader::folders() const { return FImpl->folders; }
const std::vector<CabinetEntry> &CabinetReader::entries() const { return FImpl->entries; }

void CabinetReader::writeEntry(std::size_t index, int fd, const std::string &target) const
{
    Impl &impl = *FImpl;
    if (index >= impl.entries.size())
        impl.fail(CabinetFault::BadArgument, "no entry " + std::to_string(index));
    const CabinetEntry &entry = impl.entries[index];
    impl.copyData(index, fd, target);
    int error = 0;
    std::time_t when;
    if (entryTime(entry, when)) {
        struct timespec times[2] = {{when, 0}, {when, 0}};
        if (::futimens(fd, times) != 0)
            error = errno;
    }
    if (!error)
        error = keepProgramExecutable(fd);
    struct stat st;
    if (!error && entry.has(kAttrReadOnly) && (::fstat(fd, &st) != 0 || ::fchmod(fd, st.st_mode & 07555) != 0))
        error = errno;
    if (error)
        throw CabinetError(CabinetFault::Write, target, target + ": cannot write the file: " + std::strerror(error));
}

void CabinetReader::extract(std::size_t index, const std::string &target) const
{
    Impl &impl = *FImpl;
    if (index >= impl.entries.size())
        impl.fail(CabinetFault::BadArgument, "no entry " + std::to_string(index));

    Output out = createOutput(target);
    try {
        writeEntry(index, out.fd, target);
    } catch (...) {
        ::close(out.fd);
        ::unlink(out.path.c_str());
        throw;
    }
    int error = 0;
    if (::close(out.fd) != 0)
        error = errno;
    if (!error && out.beside && ::rename(out.path.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(out.path.c_str());
        throw CabinetError(CabinetFault::Write, target, target + ": cannot write the file: " + std::strerror(error));
    }
}

} // namespace sarnith::cabinet
