// extract.exe, the self-extractor stub. A self-extracting program is this
// program's bytes followed, with nothing in between, by a cabinet's bytes.
// Started under any name, it unpacks that cabinet into the current directory.
//
// Names are never trusted to point anywhere else: a file is written under the
// last component of its stored name (after both "/" and "\"), so "sub\a.txt",
// "../a.txt" and "/tmp/a.txt" all become "a.txt" here; a name that leaves
// nothing usable ("", ".", "..", "dir/") is reported and skipped. Each file is
// written under a temporary name and then renamed over its target, so an
// existing symbolic link there is replaced, not followed.

#include "cabinet/CabinetReader.h"
#include "platform/ExecutableImage.h"
#include "platform/Signals.h"

#include <mspack.h>

#include <cstdio>
#include <cstring>
#include <string>

using sarnith::cabinet::CabinetReader;
using sarnith::cabinet::ECabinetError;
using sarnith::cabinet::printableName;

namespace {

std::string programName(const char *argv0)
{
    std::string name = argv0 && *argv0 ? argv0 : "extract.exe";
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The file name an entry is written under, or "" when it has none.
std::string safeName(const std::string &stored)
{
    std::size_t cut = stored.find_last_of("/\\");
    std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    const char *name = stored.c_str() + start;
    if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return {};
    return std::string(name);
}

// True for a directory part that leads nowhere but here: "", "./", ".\\".
bool onlyCurrentDirectory(const std::string &directories)
{
    if (!directories.empty() && (directories[0] == '/' || directories[0] == '\\'))
        return false;
    std::size_t start = 0;
    while (start < directories.size()) {
        std::size_t end = directories.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = directories.size();
        if (end - start > 1 || (end - start == 1 && directories[start] != '.'))
            return false;
        start = end + 1;
    }
    return true;
}

CabinetReader openOwnCabinet()
{
    const std::string self = sarnith::runningExecutablePath();
    const std::uint64_t imageSize = sarnith::executableImageSize(self);
    if (imageSize == 0)
        return CabinetReader::openAppended(self);
    try {
        return CabinetReader::open(self, imageSize);
    } catch (const ECabinetError &e) {
        if (e.ErrorCode() == MSPACK_ERR_SIGNATURE || e.ErrorCode() == MSPACK_ERR_SEEK
            || e.ErrorCode() == MSPACK_ERR_READ)
            throw ECabinetError(e.ErrorCode(), self, "no cabinet is appended to this program");
        throw;
    }
}

// The error without the "/proc/self/exe: " in front: the user knows which program ran.
std::string reason(const ECabinetError &e)
{
    std::string text = e.what();
    if (e.Path() != sarnith::runningExecutablePath())
        return text;
    const std::string prefix = e.Path() + ": ";
    if (text.compare(0, prefix.size(), prefix) == 0)
        text.erase(0, prefix.size());
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string me = programName(argc > 0 ? argv[0] : nullptr);
    if (argc > 1) {
        bool help = !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")
                    || !std::strcmp(argv[1], "/?");
        std::fprintf(help ? stdout : stderr,
                     "Usage: %s\n"
                     "Unpacks the files packed into this program into the current directory.\n",
                     me.c_str());
        return help ? 0 : 2;
    }

    sarnith::failWritesPastFileSizeLimit();
    try {
        CabinetReader reader = openOwnCabinet();
        if (reader.truncated())
            std::fprintf(stderr, "%s: the packed cabinet is incomplete; some files may be lost\n",
                         me.c_str());
        int failures = 0;
        const auto &entries = reader.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string &stored = entries[i].name;
            const std::string name = safeName(stored);
            if (name.empty()) {
                std::fprintf(stderr, "%s: skipped \"%s\": no usable file name\n", me.c_str(),
                             printableName(stored).c_str());
                ++failures;
                continue;
            }
            if (!onlyCurrentDirectory(stored.substr(0, stored.size() - name.size())))
                std::fprintf(stderr, "%s: \"%s\" is extracted without its directories as \"%s\"\n",
                             me.c_str(), printableName(stored).c_str(), printableName(name).c_str());
            try {
                reader.extract(i, name);
                std::printf("%s\n", printableName(name).c_str());
            } catch (const ECabinetError &e) {
                std::fprintf(stderr, "%s: %s\n", me.c_str(), reason(e).c_str());
                ++failures;
            }
        }
        std::fflush(stdout);
        if (failures > 0) {
            std::fprintf(stderr, "%s: %d of %zu file(s) not extracted\n", me.c_str(), failures,
                         entries.size());
            return 1;
        }
        return 0;
    } catch (const ECabinetError &e) {
        std::fprintf(stderr, "%s: cannot unpack: %s\n", me.c_str(), reason(e).c_str());
        return 1;
    }
}
