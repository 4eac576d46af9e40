// The cabinet's records as every program reads them: header, reserve areas,
// set names, folders and files, and what the reader makes of them.

#include "FuzzSupport.h"

#include "cabinet/CabinetReader.h"
#include "platform/PrintableText.h"
#include "platform/Utf8.h"

using namespace sarnith;
using namespace sarnith::cabinet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string path = fuzz::scratch() + "/input.cab";
    fuzz::writeFile(path, data, size);
    try {
        const CabinetReader reader = CabinetReader::open(path);
        FUZZ_CHECK(reader.fileSize() == size, "the size of the file read");
        FUZZ_CHECK(reader.truncated() == (size < reader.length()), "truncated() against the stated length");
        FUZZ_CHECK(reader.entries().size() <= 0xFFFF && reader.folders().size() <= 0xFFFF, "record counts");
        FUZZ_CHECK(platform::isValidUtf8(reader.previousCabinet()) && platform::isValidUtf8(reader.nextCabinet()),
                   "set names are text");
        for (const CabinetEntry &entry : reader.entries()) {
            // Every name reaching a caller is valid text, and printable once made so.
            FUZZ_CHECK(platform::isValidUtf8(entry.name), entry.name);
            const std::string shown = printableName(entry.name);
            FUZZ_CHECK(platform::isValidUtf8(shown), shown);
            for (unsigned char c : shown)
                FUZZ_CHECK(c >= 0x20 && c != 0x7F, shown);
            FUZZ_CHECK(entry.year >= 1980 && entry.year <= 2107 && entry.second <= 62, "DOS date and time fields");
        }
        for (const CabinetFolder &folder : reader.folders())
            FUZZ_CHECK(!folder.compression.empty(), "a folder's method has a name");
    } catch (const CabinetError &e) {
        FUZZ_CHECK(e.path() == path, e.what());
    }
    return 0;
}
