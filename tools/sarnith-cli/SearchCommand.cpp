#include "Commands.h"

#include "platform/IoError.h"
#include "platform/PrintableText.h"

#include "utilities/Organiser.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

const sarnith::cli::OptionRow kSearchOptions[] = {
    {"null", '0', nullptr, false,
     "end each path with a NUL byte instead of a line break,\n"
     "for xargs -0 and other programs that read such lists"},
};

const char kSearchDescription[] = "Prints the full path of every cabinet file (extension .cab in any case) below\n"
                                  "ROOT, one a line, in the order the Organise Cabs search finds them. The search\n"
                                  "stays on ROOT's filesystem, follows no symbolic link and enters no folder\n"
                                  "whose name begins with \".\".\n";

const char kSearchNotes[] = "A folder that cannot be searched (no permission, say) is named on standard\n"
                            "error and the search goes on.\n"
                            "\n"
                            "Exit status: 0 when everything below ROOT was searched, 1 when ROOT is not a\n"
                            "folder or any folder below it could not be searched, 2 for a usage error.\n";

class Search : public sarnith::cli::Command {
public:
    void declare(sarnith::cli::CommandLine &line) override { line.flag("null", FNull); }
    int run(const sarnith::cli::CommandLine &line) override;

private:
    bool FNull = false;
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
    // gets them made safe, as every other name this program prints. A path
    // may hold a line break: only a NUL ends one for certain.
    const bool terminal = isatty(STDOUT_FILENO);
    const char end = FNull ? '\0' : '\n';
    bool complete = true;
    sarnith::utilities::findCabinets(
        root,
        [terminal, end](const sarnith::utilities::FoundCabinet &cabinet) {
            const std::string shown = terminal ? sarnith::platform::printableText(cabinet.path) : cabinet.path;
            std::fwrite(shown.data(), 1, shown.size(), stdout);
            std::fputc(end, stdout);
        },
        [&complete](const std::string &folder, int error) {
            std::fflush(stdout);
            sarnith::cli::say(stderr, "sarnith-cli search: %s: %s\n", folder.c_str(),
                              sarnith::platform::errnoText(error).c_str());
            complete = false;
        });
    return std::fflush(stdout) == 0 && complete ? 0 : 1;
}

} // namespace

namespace sarnith::cli {

const CommandRow searchCommand = {
    "search",
    "list the cabinet files below a folder",
    kSearchOptions,
    "ROOT",
    kSearchDescription,
    kSearchNotes,
    1,
    1,
    "one ROOT folder expected",
    [] { return std::unique_ptr<Command>(new Search); },
};

} // namespace sarnith::cli
