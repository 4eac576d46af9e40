// cabarc: lists the files of a cabinet. `cabarc l CABINET` prints a header
// naming the cabinet, then one line per file with its size, date, time and
// attributes. A cabinet appended to a program (a self-extracting .exe) is
// found and listed too. A name in double quotes ("my files.cab") is taken
// without them. Exit status: 0 listed, 1 not a readable cabinet,
// 2 bad arguments.

#include "Listing.h"

#include "cabinet/CabinetReader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

using namespace sarnith::cabinet;

namespace {

const char kUsage[] = "Usage: cabarc l CABINET\n"
                      "\n"
                      "Commands:\n"
                      "  l   list the files of CABINET with their sizes, dates, times and attributes\n"
                      "\n"
                      "Attributes: r read-only, h hidden, s system, a archive, x executable.\n";

} // namespace

int main(int argc, char **argv)
{
    // A listing of 50,000 files in a few large writes, not one per 4 KiB.
    static char output[1 << 16];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
    if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3 || (std::strcmp(argv[1], "l") != 0 && std::strcmp(argv[1], "L") != 0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string name = argv[2];
    // A name picked in a file dialog arrives in double quotes, as a command
    // interpreter would have been given it; with no interpreter in between,
    // the quotes are dropped here, unless a file is really called that.
    struct stat st;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"' && ::stat(name.c_str(), &st) != 0)
        name = name.substr(1, name.size() - 2);
    try {
        const CabinetReader reader = sarnith::cabarc::openListed(name);
        sarnith::cabarc::printListing(stdout, name, reader);
        std::fflush(stdout);
        if (reader.truncated()) {
            std::fprintf(stderr, "cabarc: %s: the cabinet is truncated; its files cannot all be extracted\n",
                         printableName(name).c_str());
            return 1;
        }
        return 0;
    } catch (const CabinetError &e) {
        std::fprintf(stderr, "cabarc: %s\n", printableName(e.what()).c_str());
        return 1;
    }
}
