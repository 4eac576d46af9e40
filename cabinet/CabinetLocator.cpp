#include "cabinet/CabinetLocator.h"

#include "cabinet/CabinetError.h"
#include "cabinet/CabinetFormat.h"
#include "platform/ExecutableImage.h"
#include "platform/File.h"
#include "platform/IoError.h"

#include <cstring>
#include <deque>
#include <vector>

namespace sarnith::cabinet {

namespace {

// However many places look like a cabinet, only this many of each kind have
// their tables read: a file full of "MSCF" costs one pass over its bytes.
constexpr unsigned kTableReads = 16;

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

// The first "MSCF" in `size` bytes, or null (memmem, which not every C library has).
const std::uint8_t *findSignature(const std::uint8_t *bytes, std::size_t size)
{
    const std::uint8_t *end = bytes + size;
    for (const std::uint8_t *p = bytes; end - p >= 4;) {
        p = static_cast<const std::uint8_t *>(std::memchr(p, 'M', static_cast<std::size_t>(end - p) - 3));
        if (!p)
            return nullptr;
        if (std::memcmp(p, "MSCF", 4) == 0)
            return p;
        ++p;
    }
    return nullptr;
}

} // namespace

CabinetSearch locateCabinet(const std::string &path)
{
    CabinetSearch search;
    // Only a regular file is searched, and a FIFO is not waited on.
    platform::File file;
    std::uint64_t fileSize = 0;
    try {
        file = platform::File::openRegular(path, platform::File::Access::Read);
        fileSize = file.size();
    } catch (const platform::IoError &) {
        return search;
    }
    // Fewer bytes than asked at the end of the file; none after a failure.
    auto readAt = [&file](void *buffer, std::size_t size, std::uint64_t offset) -> std::size_t {
        try {
            return file.readAt(buffer, size, offset);
        } catch (const platform::IoError &) {
            return 0;
        }
    };

    std::uint8_t header[format::kHeaderSize];
    if (const std::uint64_t image = platform::executableImageSize(file.handle()); image > 0) {
        if (readAt(header, sizeof header, image) == sizeof header && format::plausibleHeader(header))
            search.offset = image;
        return search;
    }

    std::vector<std::uint8_t> buffer(1 << 20);
    std::deque<std::uint64_t> lastPlausible;
    unsigned exactTries = 0;
    std::uint64_t position = 0; // of buffer[0] in the file
    while (position + format::kHeaderSize <= fileSize) {
        const std::size_t have = readAt(buffer.data(), buffer.size(), position);
        if (have == 0)
            break;
        const bool atEnd = position + have >= fileSize;
        std::size_t next = have >= 3 ? have - 3 : have; // a signature may straddle the pieces
        for (std::size_t at = 0; at + 4 <= have;) {
            const void *hit = findSignature(buffer.data() + at, have - at);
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
                    if (tablesRead(file.handle(), offset, path, search)) {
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
        if (tablesRead(file.handle(), *it, path, search)) {
            search.offset = *it;
            break;
        }
    return search;
}

} // namespace sarnith::cabinet
