// The LZX encoder and both decoders: whatever the input, the cabinet the
// encoder writes must give the input back through the reader (our own LZX
// decoder) and through libmspack, the reference, at any window size and
// thread count, and the same bytes at every thread count.
//
// Input: one byte of settings, then the data.
//   [0] bits 0-2: window 2^(15 + n mod 7); bit 3: split the data into two
//       files in two folders; bits 4-5: the data repeated 1 to 4 times, so
//       that it reaches into later frames and matches far back

#include "FuzzSupport.h"

#include "cabinet/CabinetFormat.h"
#include "cabinet/CabinetReader.h"
#include "cabinet/Fci.h"
#include "cabinet/FciCallbacks.h"
#include "cabinet/MspackFolders.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace sarnith;
using namespace sarnith::cabinet;

namespace {

std::string readAll(const std::string &path)
{
    std::string bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(f != nullptr, path);
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

std::string writeCabinet(const std::string &dir, const std::vector<std::string> &names, TCOMP type, unsigned threads)
{
    const std::string path = dir + "/out.cab";
    fuzz::writeFile(path, std::string_view());
    CCAB ccab;
    ccab.cb = 999999999;
    ccab.cbFolderThresh = 900000;
    ccab.iCab = 1;
    std::strcpy(ccab.szCab, "out.cab");
    std::strcpy(ccab.szCabPath, (dir + "/").c_str());
    ERF erf;
    HFCI context = callbacks::create(erf, ccab);
    FUZZ_CHECK(context != nullptr, "FCICreate");
    FCISetThreadCount(context, threads);
    FCISetLzxFolderThreshold(context, 1); // every file a folder of its own
    for (const std::string &name : names) {
        std::string source = dir + "/" + name, stored = name;
        FUZZ_CHECK(FCIAddFile(context, source.data(), stored.data(), 0, nullptr, callbacks::status,
                              callbacks::getOpenInfo, type),
                   "FCIAddFile " + std::to_string(erf.erfOper));
    }
    FUZZ_CHECK(FCIFlushCabinet(context, 0, nullptr, callbacks::status), "FCIFlushCabinet");
    FUZZ_CHECK(FCIDestroy(context), "FCIDestroy");
    return readAll(path);
}

// Entry `index` as libmspack decodes it.
std::string readByLibmspack(const std::string &cabinet, std::size_t index, const std::string &out)
{
    const int fd = ::open(cabinet.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0, cabinet);
    const format::CabinetRecords records = format::readRecords(fd, 0, cabinet);
    const std::vector<format::FilePlace> places = format::placesOf(records);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(outFd >= 0, out);
    {
        MspackFolders mspack(cabinet, 0, records, places, fd);
        mspack.extract(index, outFd, out);
    }
    ::close(outFd);
    ::close(fd);
    return readAll(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *input, std::size_t size)
{
    if (size < 1)
        return 0;
    const int bits = 15 + (input[0] & 7) % 7;
    const bool split = input[0] & 8;
    const unsigned copies = 1 + ((input[0] >> 4) & 3);
    std::string data;
    for (unsigned i = 0; i < copies; ++i)
        data.append(reinterpret_cast<const char *>(input + 1), size - 1);

    const std::string &dir = fuzz::scratch();
    fuzz::emptyDirectory(dir);
    std::vector<std::string> names = {"a"};
    std::vector<std::string> parts = {data};
    if (split) {
        names.push_back("b");
        parts = {data.substr(0, data.size() / 2), data.substr(data.size() / 2)};
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        fuzz::writeFile(dir + "/" + names[i], parts[i]);

    const std::string one = writeCabinet(dir, names, TCOMPfromLZXWindow(bits), 1);
    const std::string two = writeCabinet(dir, names, TCOMPfromLZXWindow(bits), 2);
    FUZZ_CHECK(one == two, "the cabinet depends on the thread count");

    const CabinetReader reader = CabinetReader::open(dir + "/out.cab");
    FUZZ_CHECK(reader.entries().size() == names.size(), "entries");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string out = dir + "/x" + names[i];
        reader.extract(i, out);
        FUZZ_CHECK(readAll(out) == parts[i], "entry " + names[i] + " comes back different from our decoder");
        FUZZ_CHECK(readByLibmspack(dir + "/out.cab", i, dir + "/m" + names[i]) == parts[i],
                   "entry " + names[i] + " comes back different from libmspack");
    }
    return 0;
}
