// cabarc's listing of a cabinet or of a program with one appended: every
// line it prints is text a terminal shows as it is, whatever the cabinet holds.

#include "FuzzSupport.h"

#include "platform/Utf8.h"
#include "tools/cabarc/Listing.h"

#include <cstdio>
#include <cstdlib>

using namespace sarnith;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string path = fuzz::scratch() + "/listed.cab";
    fuzz::writeFile(path, data, size);
    try {
        const cabinet::CabinetReader reader = cabarc::openListed(path);
        char *text = nullptr;
        std::size_t length = 0;
        std::FILE *out = ::open_memstream(&text, &length);
        FUZZ_CHECK(out != nullptr, "open_memstream");
        cabarc::printListing(out, path, reader);
        std::fclose(out);
        const std::string listing(text, length);
        std::free(text);
        FUZZ_CHECK(platform::isValidUtf8(listing), listing);
        for (unsigned char c : listing)
            FUZZ_CHECK(c == '\n' || (c >= 0x20 && c != 0x7F), listing);
    } catch (const cabinet::CabinetError &) {
    }
    return 0;
}
