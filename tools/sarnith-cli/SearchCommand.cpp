#include "Commands.h"

#include "utilities/Organiser.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char kSearchUsage[] =
    "Usage: sarnith-cli search ROOT\n"
    "\n"
    "Prints the full path of every cabinet file (extension .cab in any case) below\n"
    "ROOT, one a line, in the order the Organise Cabs search finds them. The search\n"
    "stays on ROOT's filesystem, follows no symbolic link and enters no folder\n"
    "whose name begins with \".\".\n"
    "\n"
    "Exit status: 0 when ROOT was searched, 1 when it is not a folder, 2 for a\n"
    "usage error.\n";

} // namespace

int runSearchCommand(int argc, char **argv)
{
    if (argc == 1 && (!std::strcmp(argv[0], "-h") || !std::strcmp(argv[0], "--help"))) {
        std::fputs(kSearchUsage, stdout);
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "sarnith-cli search: one ROOT folder expected\n\n%s", kSearchUsage);
        return 2;
    }
    const std::string root = argv[0];
    std::error_code error;
    if (!std::filesystem::is_directory(root.empty() ? "/" : root, error)) {
        std::fprintf(stderr, "sarnith-cli search: %s: not a folder\n", root.c_str());
        return 1;
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    sarnith::utilities::findCabinets(root, [](const std::string &path) {
        std::fwrite(path.data(), 1, path.size(), stdout);
        std::fputc('\n', stdout);
    });
    return std::fflush(stdout) == 0 ? 0 : 1;
}
