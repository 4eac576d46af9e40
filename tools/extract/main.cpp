// extract.exe, the self-extractor stub. A self-extracting program is this
// program's bytes followed, with nothing in between, by a cabinet's bytes.
// Started under any name, it unpacks that cabinet into the current directory.
//
// The rules for names, links, times and read-only files are those of
// cabinet/Extraction.h, which the install engine shares.

#include "cabinet/CabinetReader.h"
#include "cabinet/Extraction.h"
#include "platform/ExecutableImage.h"
#include "platform/ProgramStart.h"

#include <cstdio>
#include <cstring>
#include <string>

using sarnith::cabinet::CabinetError;
using sarnith::cabinet::CabinetFault;
using sarnith::cabinet::CabinetReader;
using sarnith::cabinet::ExtractionReporter;
using sarnith::cabinet::printableName;

namespace {

// The cabinet appended to this program, found by the rule cabarc uses too.
CabinetReader openOwnCabinet()
{
    const std::string self = sarnith::platform::runningExecutablePath();
    try {
        return CabinetReader::openAppended(self);
    } catch (const CabinetError &e) {
        if (e.code() == CabinetFault::NotACabinet)
            throw CabinetError(e.code(), self, "no cabinet is appended to this program");
        throw;
    }
}

// The error without the program's own path in front (the user knows which
// program ran), safe to print: it may carry a stored name.
std::string reason(const CabinetError &e)
{
    return printableName(e.path() == sarnith::platform::runningExecutablePath() ? e.reason() : e.what());
}

// Each file's name on standard output as it is written, the rest on standard error.
class PrintingReporter : public ExtractionReporter {
public:
    explicit PrintingReporter(const std::string &me) : FMe(me) {}

    void skipped(const std::string &stored) override
    {
        std::fprintf(stderr, "%s: skipped \"%s\": no usable file name\n", FMe.c_str(), printableName(stored).c_str());
    }
    void flattened(const std::string &stored, const std::string &name) override
    {
        std::fprintf(stderr, "%s: \"%s\" is extracted without its directories as \"%s\"\n", FMe.c_str(),
                     printableName(stored).c_str(), printableName(name).c_str());
    }
    void extracted(const std::string &name) override { std::printf("%s\n", printableName(name).c_str()); }
    void refused(const std::string &stored, const std::string &why) override
    {
        std::fprintf(stderr, "%s: skipped \"%s\": %s\n", FMe.c_str(), printableName(stored).c_str(),
                     printableName(why).c_str());
    }
    void failed(const std::string &, const CabinetError &e) override
    {
        std::fprintf(stderr, "%s: %s\n", FMe.c_str(), reason(e).c_str());
    }

private:
    const std::string &FMe;
};

} // namespace

int main(int argc, char **argv)
{
    sarnith::platform::startCommandLineProgram();
    const std::string me = printableName(sarnith::platform::commandName(argc > 0 ? argv[0] : nullptr, "extract.exe"));
    if (argc > 1) {
        bool help = !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "/?");
        std::fprintf(help ? stdout : stderr,
                     "Usage: %s\n"
                     "Unpacks the files packed into this program into the current directory.\n",
                     me.c_str());
        return help ? 0 : 2;
    }

    try {
        CabinetReader reader = openOwnCabinet();
        if (reader.truncated())
            std::fprintf(stderr, "%s: the packed cabinet is incomplete; some files may be lost\n", me.c_str());
        PrintingReporter reporter(me);
        const std::size_t failures = sarnith::cabinet::extractInto(reader, std::string(), reporter);
        std::fflush(stdout);
        if (failures > 0) {
            std::fprintf(stderr, "%s: %zu of %zu file(s) not extracted\n", me.c_str(), failures, reader.entryCount());
            return 1;
        }
        return 0;
    } catch (const CabinetError &e) {
        std::fprintf(stderr, "%s: cannot unpack: %s\n", me.c_str(), reason(e).c_str());
        return 1;
    }
}
