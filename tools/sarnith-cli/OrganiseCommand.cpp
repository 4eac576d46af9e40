#include "Commands.h"
#include "CommandLine.h"

#include "platform/Signals.h"
#include "utilities/Organiser.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kOrganiseUsage[] =
    "Usage: sarnith-cli organise --to DIR ROOT...\n"
    "\n"
    "Moves every cabinet file found below each folder ROOT (as 'sarnith-cli search'\n"
    "finds them), and each cabinet file given as ROOT, into the folder DIR, as\n"
    "Organise Cabs does. A file is never replaced: a cabinet whose name is already\n"
    "taken in DIR stays where it is. Across filesystems a file is copied, flushed\n"
    "and only then removed; a copy that fails or is interrupted is removed and\n"
    "the file stays. A cabinet whose folder was replaced since the search (by a\n"
    "link elsewhere, say) is left where it is.\n"
    "\n"
    "Prints 'moved SOURCE -> TARGET' or 'left SOURCE: REASON' for each file, and\n"
    "names each folder that could not be searched on standard error.\n"
    "Exit status: 0 when every file moved, 1 when any was left, a folder could\n"
    "not be searched or DIR is not a folder, 2 for a usage error.\n";

int usageError(const char *message)
{
    sarnith::cli::say(stderr, "sarnith-cli organise: %s\n\n%s", message, kOrganiseUsage);
    return 2;
}

} // namespace

int runOrganiseCommand(int argc, char **argv)
{
    namespace fs = std::filesystem;
    using namespace sarnith::utilities;
    sarnith::failWritesPastFileSizeLimit();
    const char *to = nullptr;
    std::vector<std::string> roots;
    bool optionsDone = false;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        if (optionsDone || arg[0] != '-') {
            roots.emplace_back(arg);
        } else if (!std::strcmp(arg, "--")) {
            optionsDone = true;
        } else if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(kOrganiseUsage, stdout);
            return 0;
        } else if (!std::strcmp(arg, "--to")) {
            if (i + 1 == argc)
                return usageError("--to needs a folder");
            to = argv[++i];
        } else {
            sarnith::cli::say(stderr, "sarnith-cli organise: unknown option '%s'\n\n%s", arg, kOrganiseUsage);
            return 2;
        }
    }
    if (!to)
        return usageError("--to DIR is required");
    if (roots.empty())
        return usageError("at least one ROOT is required");
    std::error_code error;
    if (!fs::is_directory(to, error)) {
        sarnith::cli::say(stderr, "sarnith-cli organise: %s: not a folder\n", to);
        return 1;
    }

    // Everything is found before anything moves, as in the dialog, so that a
    // target folder below a root is never searched for moved files.
    sarnith::InterruptWatch interrupts;
    bool allMoved = true;
    std::vector<FoundCabinet> cabinets;
    for (const std::string &root : roots) {
        if (fs::is_directory(root, error)) {
            findCabinets(
                root, [&cabinets](const FoundCabinet &cabinet) { cabinets.push_back(cabinet); },
                [&allMoved](const std::string &folder, int code) {
                    sarnith::cli::say(stderr, "sarnith-cli organise: %s: %s\n", folder.c_str(), std::strerror(code));
                    allMoved = false;
                });
        } else if (!fs::exists(fs::symlink_status(root, error))) {
            sarnith::cli::say(stdout, "left %s: %s\n", root.c_str(), std::strerror(ENOENT));
            allMoved = false;
        } else if (!isCabinetName(root)) {
            sarnith::cli::say(stdout, "left %s: not a cabinet file\n", root.c_str());
            allMoved = false;
        } else {
            cabinets.push_back({root, {}});
        }
    }
    // An interrupt gives up the copy under way (its source stays) and ends the run.
    Organiser organiser(to);
    const auto interrupted = [&interrupts] { return interrupts.interrupted(); };
    for (const FoundCabinet &cabinet : cabinets) {
        if (interrupts.interrupted())
            break;
        const MoveOutcome outcome = organiser.move(cabinet, interrupted);
        if (outcome.error == 0) {
            sarnith::cli::say(stdout, "moved %s -> %s\n", outcome.source.c_str(), outcome.target.c_str());
        } else {
            sarnith::cli::say(stdout, "left %s: %s (%s)\n", outcome.source.c_str(),
                              moveErrorText(outcome.error).c_str(), outcome.target.c_str());
            allMoved = false;
        }
    }
    std::fflush(stdout);
    if (interrupts.interrupted())
        interrupts.endAsInterrupted();
    return allMoved ? 0 : 1;
}
