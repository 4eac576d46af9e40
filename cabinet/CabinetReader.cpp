#include "cabinet/CabinetReader.h"

#include "cabinet/ReaderSystem.h"
#include "platform/File.h"
#include "platform/Utf8.h"

#include <mspack.h>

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

ECabinetError::ECabinetError(int errorCode, std::string path, const std::string &message)
    : std::runtime_error(message), FErrorCode(errorCode), FPath(std::move(path))
{
}

std::string cabinetErrorText(int errorCode)
{
    switch (errorCode) {
    case MSPACK_ERR_OK:
        return "no error";
    case MSPACK_ERR_ARGS:
        return "bad arguments";
    case MSPACK_ERR_OPEN:
        return "cannot open the file";
    case MSPACK_ERR_READ:
        return "read error (the file may be truncated)";
    case MSPACK_ERR_WRITE:
        return "write error";
    case MSPACK_ERR_SEEK:
        return "seek error (the file may be truncated)";
    case MSPACK_ERR_NOMEMORY:
        return "out of memory";
    case MSPACK_ERR_SIGNATURE:
        return "not a cabinet";
    case MSPACK_ERR_DATAFORMAT:
        return "bad cabinet format (damaged or truncated)";
    case MSPACK_ERR_CHECKSUM:
        return "checksum error (the data is damaged)";
    case MSPACK_ERR_CRUNCH:
        return "compression error";
    case MSPACK_ERR_DECRUNCH:
        return "decompression error (the data is damaged)";
    }
    return "unknown error " + std::to_string(errorCode);
}

std::string printableName(const std::string &name)
{
    std::string out = name;
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

namespace {

// Latin-1 to UTF-8: every byte is the code point of the same value.
std::string latin1ToUtf8(const std::string &bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string compressionName(int compType)
{
    switch (MSCABD_COMP_METHOD(compType)) {
    case MSCAB_COMP_NONE:
        return "None";
    case MSCAB_COMP_MSZIP:
        return "MSZIP";
    case MSCAB_COMP_QUANTUM:
        return "Quantum";
    case MSCAB_COMP_LZX:
        return "LZX";
    }
    return "Unknown";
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
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

std::string withMessages(std::string text, const std::vector<std::string> &messages)
{
    for (const auto &m : messages)
        text += "; " + m;
    return text;
}

} // namespace

struct CabinetReader::Impl {
    ReaderSystem system;
    mscab_decompressor *decompressor = nullptr;
    mscabd_cabinet *cabinet = nullptr;
    std::string path;
    std::uint64_t offset = 0;
    std::uint64_t fileSize = 0;
    std::uint32_t length = 0;
    unsigned setId = 0, setIndex = 0;
    std::string previous, next;
    std::vector<CabinetFolder> folders;
    std::vector<CabinetEntry> entries;
    std::vector<mscabd_file *> files;

    Impl()
    {
    }

    ~Impl() { release(); }

    void release()
    {
        if (decompressor) {
            if (cabinet)
                decompressor->close(decompressor, cabinet);
            mspack_destroy_cab_decompressor(decompressor);
        }
        decompressor = nullptr;
        cabinet = nullptr;
        files.clear();
    }

    // libmspack keeps a folder's decompression state between files, and after
    // a failed extraction (a write error, say) that state stays failed for
    // every later file of the folder. Opening the cabinet afresh starts clean.
    void reopen()
    {
        release();
        decompressor = mspack_create_cab_decompressor(&system.base);
        if (decompressor)
            cabinet = decompressor->open(decompressor, path.c_str());
        if (cabinet)
            for (mscabd_file *f = cabinet->files; f; f = f->next)
                files.push_back(f);
        if (files.size() != entries.size())
            release();
    }

    [[noreturn]] void fail(int code, const std::string &what) const
    {
        std::string text = path + ": " + what;
        throw ECabinetError(code, path, withMessages(text, system.messages));
    }
};

CabinetReader::CabinetReader(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}
CabinetReader::CabinetReader(CabinetReader &&) noexcept = default;
CabinetReader &CabinetReader::operator=(CabinetReader &&) noexcept = default;
CabinetReader::~CabinetReader() = default;

CabinetReader CabinetReader::open(const std::string &path, std::uint64_t offset)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->offset = offset;

    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        impl->fail(MSPACK_ERR_OPEN, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        impl->fail(MSPACK_ERR_OPEN, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    impl->fileSize = static_cast<std::uint64_t>(st.st_size);
    if (offset > impl->fileSize)
        impl->fail(MSPACK_ERR_SEEK, cabinetErrorText(MSPACK_ERR_SEEK));

    // A file that does not even begin like a cabinet is told apart from a
    // damaged one: libmspack would only report the short read.
    {
        char signature[4] = {};
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            impl->fail(MSPACK_ERR_OPEN, std::strerror(errno));
        ssize_t n = ::pread(fd, signature, sizeof signature, static_cast<off_t>(offset));
        ::close(fd);
        if (n != static_cast<ssize_t>(sizeof signature) || std::memcmp(signature, "MSCF", 4) != 0)
            impl->fail(MSPACK_ERR_SIGNATURE, cabinetErrorText(MSPACK_ERR_SIGNATURE));
    }

    int selfTest = MSPACK_ERR_OK;
    MSPACK_SYS_SELFTEST(selfTest);
    if (selfTest != MSPACK_ERR_OK)
        impl->fail(selfTest, "libmspack does not match this program's file offsets");
    impl->system.windowPath = path;
    impl->system.windowBase = static_cast<off_t>(offset);
    impl->decompressor = mspack_create_cab_decompressor(&impl->system.base);
    if (!impl->decompressor)
        impl->fail(MSPACK_ERR_NOMEMORY, cabinetErrorText(MSPACK_ERR_NOMEMORY));

    impl->cabinet = impl->decompressor->open(impl->decompressor, impl->path.c_str());
    if (!impl->cabinet) {
        int code = impl->decompressor->last_error(impl->decompressor);
        if (code == MSPACK_ERR_OPEN && impl->system.lastErrno != 0)
            impl->fail(code, std::strerror(impl->system.lastErrno));
        impl->fail(code, cabinetErrorText(code));
    }

    const mscabd_cabinet *cab = impl->cabinet;
    impl->length = cab->length;
    impl->setId = cab->set_id;
    impl->setIndex = cab->set_index;
    if (cab->prevname)
        impl->previous = latin1ToUtf8(cab->prevname);
    if (cab->nextname)
        impl->next = latin1ToUtf8(cab->nextname);
    for (const mscabd_folder *f = cab->folders; f; f = f->next)
        impl->folders.push_back({compressionName(f->comp_type), f->num_blocks});
    for (mscabd_file *f = cab->files; f; f = f->next) {
        CabinetEntry e;
        std::string raw = f->filename ? f->filename : "";
        e.attributes = static_cast<std::uint32_t>(f->attribs) & 0xFFFF;
        // A name flagged as UTF-8 that is not valid UTF-8 is read as Latin-1,
        // so that every name reaching the caller is valid text.
        e.name = (e.has(_A_NAME_IS_UTF) && isValidUtf8(raw)) ? raw : latin1ToUtf8(raw);
        e.size = f->length;
        e.year = f->date_y;
        e.month = f->date_m;
        e.day = f->date_d;
        e.hour = f->time_h;
        e.minute = f->time_m;
        e.second = f->time_s;
        impl->entries.push_back(std::move(e));
        impl->files.push_back(f);
    }
    return CabinetReader(std::move(impl));
}

CabinetReader CabinetReader::openAppended(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ECabinetError(MSPACK_ERR_OPEN, path, path + ": " + std::strerror(errno));
    std::vector<std::uint64_t> candidates;
    {
        static const char kSignature[4] = {'M', 'S', 'C', 'F'};
        std::vector<char> buffer(1 << 16);
        std::uint64_t position = 0; // file offset of buffer[0]
        std::size_t kept = 0;
        for (;;) {
            ssize_t n = ::read(fd, buffer.data() + kept, buffer.size() - kept);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            std::size_t have = kept + static_cast<std::size_t>(n);
            for (std::size_t i = 0; i + 4 <= have; ++i)
                if (std::memcmp(buffer.data() + i, kSignature, 4) == 0)
                    candidates.push_back(position + i);
            kept = std::min<std::size_t>(have, 3);
            std::memmove(buffer.data(), buffer.data() + have - kept, kept);
            position += have - kept;
        }
        ::close(fd);
    }

    std::unique_ptr<CabinetReader> lastValid;
    for (std::uint64_t offset : candidates) {
        try {
            CabinetReader reader = open(path, offset);
            if (reader.offset() + reader.length() == reader.fileSize())
                return reader;
            lastValid = std::make_unique<CabinetReader>(std::move(reader));
        } catch (const ECabinetError &) {
            // Bytes that only look like a cabinet header: go on looking.
        }
    }
    if (lastValid)
        return std::move(*lastValid);
    throw ECabinetError(MSPACK_ERR_SIGNATURE, path, path + ": not a cabinet (no cabinet found in the file)");
}

const std::string &CabinetReader::path() const { return FImpl->path; }
std::uint64_t CabinetReader::offset() const { return FImpl->offset; }
std::uint32_t CabinetReader::length() const { return FImpl->length; }
std::uint64_t CabinetReader::fileSize() const { return FImpl->fileSize; }
bool CabinetReader::truncated() const
{
    return FImpl->fileSize - FImpl->offset < FImpl->length;
}
unsigned CabinetReader::setId() const { return FImpl->setId; }
unsigned CabinetReader::setIndex() const { return FImpl->setIndex; }
const std::string &CabinetReader::previousCabinet() const { return FImpl->previous; }
const std::string &CabinetReader::nextCabinet() const { return FImpl->next; }
const std::vector<CabinetFolder> &CabinetReader::folders() const { return FImpl->folders; }
const std::vector<CabinetEntry> &CabinetReader::entries() const { return FImpl->entries; }

void CabinetReader::extract(std::size_t index, const std::string &target) const
{
    Impl &impl = *FImpl;
    if (index >= impl.entries.size())
        impl.fail(MSPACK_ERR_ARGS, "no entry " + std::to_string(index));
    const CabinetEntry &entry = impl.entries[index];
    if (!impl.cabinet)
        impl.fail(MSPACK_ERR_OPEN, "the cabinet can no longer be read");
    impl.system.messages.clear();
    impl.system.lastErrno = 0;
    auto failFile = [&](const std::string &what, int error) {
        throw ECabinetError(MSPACK_ERR_WRITE, target, target + ": " + what + ": " + std::strerror(error));
    };

    std::string directory = directoryPart(target);
    std::string partPath;
    int fd = createSibling(directory.empty() ? std::string("./") : directory, partPath);
    if (fd < 0)
        failFile("cannot create a file", errno);

    impl.system.outputPath = partPath;
    impl.system.outputFd = fd;
    int code = impl.decompressor->extract(impl.decompressor, impl.files[index], partPath.c_str());
    impl.system.outputFd = -1;
    impl.system.outputPath.clear();
    if (code != MSPACK_ERR_OK) {
        ::close(fd);
        ::unlink(partPath.c_str());
        std::vector<std::string> messages = std::move(impl.system.messages);
        impl.reopen();
        impl.system.messages = std::move(messages);
        std::string what = cabinetErrorText(code);
        if ((code == MSPACK_ERR_WRITE || code == MSPACK_ERR_OPEN) && impl.system.lastErrno)
            what += std::string(": ") + std::strerror(impl.system.lastErrno);
        impl.fail(code, what + " while extracting " + entry.name);
    }

    std::time_t when;
    int error = 0;
    if (entryTime(entry, when)) {
        struct timespec times[2] = {{when, 0}, {when, 0}};
        if (::futimens(fd, times) != 0)
            error = errno;
    }
    struct stat st;
    if (!error && entry.has(_A_RDONLY)
        && (::fstat(fd, &st) != 0 || ::fchmod(fd, st.st_mode & 07555) != 0))
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(partPath.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(partPath.c_str());
        failFile("cannot write the file", error);
    }
}

} // namespace sarnith::cabinet
