// A whole open-and-extract through the safe extraction that the stub and the
// install engine share: whatever the cabinet says, nothing is written outside
// the target directory, nothing half-written stays, and each file written is
// a plain file under the safe name of an entry, of that entry's size.

#include "FuzzSupport.h"

#include "cabinet/CabinetReader.h"
#include "cabinet/Extraction.h"

#include <map>
#include <sys/stat.h>

using namespace sarnith;
using namespace sarnith::cabinet;

namespace {

class Recorder : public ExtractionReporter {
public:
    // Each entry ends in exactly one of skipped, extracted or failed, in order.
    void skipped(const std::string &) override { ++failures, ++entry; }
    void flattened(const std::string &, const std::string &name) override
    {
        FUZZ_CHECK(name == safeEntryName(name), name);
    }
    void extracted(const std::string &name) override { written.emplace_back(name, entry++); }
    void failed(const std::string &, const CabinetError &) override { ++failures, ++entry; }

    std::vector<std::pair<std::string, std::size_t>> written; // name, entry
    std::size_t failures = 0, entry = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &scratch = fuzz::scratch();
    const std::string path = scratch + "/input.cab";
    const std::string directory = scratch + "/out";
    fuzz::writeFile(path, data, size);
    ::mkdir(directory.c_str(), 0755);
    try {
        const CabinetReader reader = CabinetReader::open(path);
        Recorder recorder;
        const std::size_t failures = extractInto(reader, directory, recorder);
        FUZZ_CHECK(failures == recorder.failures, "the count returned against the reports");
        FUZZ_CHECK(failures + recorder.written.size() == reader.entries().size(), "every entry is accounted for");

        // The size each name must have: that of the last entry written under it.
        std::map<std::string, std::uint64_t> expected;
        for (const auto &[name, entry] : recorder.written) {
            FUZZ_CHECK(name == safeEntryName(reader.entries()[entry].name), name);
            expected[name] = reader.entries()[entry].size;
        }

        for (const std::string &name : fuzz::listTree(scratch)) {
            if (name == "input.cab" || name == "out")
                continue;
            FUZZ_CHECK(name.rfind("out/", 0) == 0, "written outside the directory: " + name);
            const std::string file = name.substr(4);
            FUZZ_CHECK(file.find('/') == std::string::npos, "a folder made inside the directory: " + name);
            FUZZ_CHECK(expected.count(file) == 1, "a file no entry was written to (left behind?): " + name);
            struct stat st;
            FUZZ_CHECK(::lstat((directory + "/" + file).c_str(), &st) == 0 && S_ISREG(st.st_mode),
                       "not a plain file: " + name);
            // A failed later entry of the same name leaves the earlier file as it was.
            FUZZ_CHECK(static_cast<std::uint64_t>(st.st_size) == expected[file], "the size of " + name);
        }
    } catch (const CabinetError &) {
    }
    fuzz::emptyDirectory(directory);
    return 0;
}
