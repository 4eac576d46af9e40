#include "cabinet/CabinetLocator.h"

#include "cabinet/CabinetFormat.h"
#include "cabinet/CabinetError.h"
#include "platform/ExecutableImage.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sarnith::cabinet {

namespace {

// However many places look like a cabinet, only this many of each kind have
// their tables read: a file full of "MSCF" costs one pass over its bytes.
constexpr unsigned kTableReads = 16;

class Fd {
public:
    explicit Fd(int fd) : FFd(fd) {}
    ~Fd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    int get() const { return FFd; }

private:
    int FFd;
};

bool tablesRead(int fd, std::uint64_t offset, const std::string &path, CabinetSearch &search)
{
    ++search.tablesRead;
    try {
        format::readRecords(fd, offset, path);
        return true;
    } catch (const CabinetError &) {
        return false;
    }
}

} // namespace

CabinetSearch locateCabinet(const std::string &path)
{
    CabinetSearch search;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return search;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);

    std::uint8_t header[format::kHeaderSize];
    if (const std::uint64_t image = executableImageSize(path); image > 0) {
        if (::pread(fd.get(), header, sizeof header, static_cast<off_t>(image)) == sizeof header
            && format::plausibleHeader(header))
            search.offset = image;
        return search;
    }

    std::vector<std::uint8_t> buffer(1 << 20);
    std::deque<std::uint64_t> lastPlausible;
    unsigned exactTries = 0;
    std::uint64_t position = 0; // of buffer[0] in the file
    while (position + format::kHeaderSize <= fileSize) {
        ssize_t got;
        do
            got = ::pread(fd.get(), buffer.data(), buffer.size(), static_cast<off_t>(position));
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            break;
        const auto have = static_cast<std::size_t>(got);
        const bool atEnd = position + have >= fileSize;
        std::size_t next = have >= 3 ? have - 3 : have; // a signature may straddle the pieces
        for (std::size_t at = 0; at + 4 <= have;) {
            const void *hit = ::memmem(buffer.data() + at, have - at, "MSCF", 4);
            if (!hit)
                break;
            const std::size_t i = static_cast<const std::uint8_t *>(hit) - buffer.data();
            if (i + format::kHeaderSize > have) {
                if (!atEnd)
                    next = i; // read the header whole with the next piece
                break;
            }
            const std::uint8_t *h = buffer.data() + i;
            if (format::plausibleHeader(h)) {
                const std::uint64_t offset = position + i;
                if (offset + format::statedLength(h) == fileSize && exactTries < kTableReads) {
                    ++exactTries;
                    if (tablesRead(fd.get(), offset, path, search)) {
                        search.offset = offset;
                        return search;
                    }
                }
                lastPlausible.push_back(offset);
                if (lastPlausible.size() > kTableReads)
                    lastPlausible.pop_front();
            }
            at = i + 1;
        }
        if (atEnd || next == 0)
            break;
        position += next;
    }
    for (auto it = lastPlausible.rbegin(); it != lastPlausible.rend(); ++it)
        if (tablesRead(fd.get(), *it, path, search)) {
            search.offset = *it;
            break;
        }
    return search;
}

} // namespace sarnith::cabinet
