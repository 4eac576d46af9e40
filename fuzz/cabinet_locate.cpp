// Finding the cabinet inside a larger file, the rule the stub and cabarc
// share: right after the image of a program of this platform, else by a
// search of the file. What it finds must open as a cabinet there.

#include "FuzzSupport.h"

#include "cabinet/CabinetFormat.h"
#include "cabinet/CabinetLocator.h"
#include "cabinet/CabinetReader.h"
#include "platform/ExecutableImage.h"

#include <fcntl.h>
#include <unistd.h>

using namespace sarnith;
using namespace sarnith::cabinet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string path = fuzz::scratch() + "/program.exe";
    fuzz::writeFile(path, data, size);
    const std::uint64_t image = platform::executableImageSize(path);
    const CabinetSearch search = locateCabinet(path);
    if (!search.offset)
        return 0;
    const std::uint64_t offset = *search.offset;
    FUZZ_CHECK(offset + format::kHeaderSize <= size, "a cabinet found past the end: " + std::to_string(offset));
    FUZZ_CHECK(image == 0 || offset == image, "a program's cabinet is right after its image");
    FUZZ_CHECK(format::plausibleHeader(data + offset), "a cabinet found where no header is");
    if (image == 0) {
        // A search only settles on tables that read.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        try {
            format::readRecords(fd, offset, path);
        } catch (const CabinetError &e) {
            fuzz::violated("readRecords at the offset found", __FILE__, __LINE__, e.what());
        }
        ::close(fd);
    }
    try {
        const CabinetReader reader = CabinetReader::openAppended(path);
        FUZZ_CHECK(reader.offset() == offset, "openAppended opens what the search found");
    } catch (const CabinetError &) {
        FUZZ_CHECK(image > 0, "the search found tables that open() cannot read");
    }
    return 0;
}
