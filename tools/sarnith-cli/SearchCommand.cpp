#include "Commands.h"

#include "platform/PrintableText.h"

#include "utilities/Organiser.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

const char kSearchHelp[] =
    "Usage: sarnith-cli search ROOT\n"
    "\n"
    "Prints the full path of every cabinet file (extension .cab in any case) below\n"
    "ROOT, one a line, in the order the Organise Cabs search finds them. The search\n"
    "stays on ROOT's filesystem, follows no symbolic link and enters no folder\n"
    "whose name begins with \".\".\n"
    "\n"
    "  -h, --help         show this help\n"
    "      --version      show the version\n"
    "\n"
    "Exit status: 0 when ROOT was searched, 1 when it is not a folder, 2 for a\n"
    "usage error.\n";

class Search : public sarnith::cli::Command {
public:
    void declare(sarnith::cli::CommandLine &) override {}
    int run(const sarnith::cli::CommandLine &line) override;
};

int Search::run(const sarnith::cli::CommandLine &line)
{
    const std::string root = line.operands().front();
    std::error_code error;
    if (!std::filesystem::is_directory(root.empty() ? "/" : root, error)) {
        sarnith::cli::say(stderr, "sarnith-cli search: %s: not a folder\n", root.c_str());
        return 1;
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    // A pipe gets the names as they are, for the next program; a terminal
    // gets them made safe, as every other name this program prints.
    const bool terminal = isatty(STDOUT_FILENO);
    sarnith::utilities::findCabinets(root, [terminal](const std::string &path) {
        const std::string shown = terminal ? sarnith::printableText(path) : path;
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        std::fputc('\n', stdout);
    });
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

namespace sarnith::cli {

const CommandRow searchCommand = {
    "search", "list the cabinet files below a folder",
    "sarnith-cli search ROOT", kSearchHelp, 1, 1, "one ROOT folder expected",
    [] { return std::unique_ptr<Command>(new Search); },
};

} // namespace sarnith::cli
