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
    "and only then removed; a copy that fails is removed and the file stays.\n"
    "\n"
    "Prints 'moved SOURCE -> TARGET' or 'left SOURCE: REASON' for each file.\n"
    "Exit status: 0 when every file moved, 1 when any was left or DIR is not a\n"
    "folder, 2 for a usage error.\n";

int usageError(const char *message)
{
    sarnith::cli::say(stderr, "sarnith-cli organise: %s\n\n", message);
    std::fputs(kOrganiseUsage, stderr);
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
            sarnith::cli::say(stderr, "sarnith-cli organise: unknown option '%s'\n\n", arg);
            std::fputs(kOrganiseUsage, stderr);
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
    bool allMoved = true;
    std::vector<std::string> cabinets;
    for (const std::string &root : roots) {
        if (fs::is_directory(root, error)) {
            findCabinets(root, [&cabinets](const std::string &path) { cabinets.push_back(path); });
        } else if (!fs::exists(fs::symlink_status(root, error))) {
            sarnith::cli::say(stdout, "left %s: %s\n", root.c_str(), std::strerror(ENOENT));
            allMoved = false;
        } else if (!isCabinetName(root)) {
            sarnith::cli::say(stdout, "left %s: not a cabinet file\n", root.c_str());
            allMoved = false;
        } else {
            cabinets.push_back(root);
        }
    }
    for (const std::string &cabinet : cabinets) {
        const MoveOutcome outcome = organiseFile(cabinet, to);
        if (outcome.error == 0) {
            sarnith::cli::say(stdout, "moved %s -> %s\n", outcome.source.c_str(), outcome.target.c_str());
        } else {
            sarnith::cli::say(stdout, "left %s: %s (%s)\n", outcome.source.c_str(), std::strerror(outcome.error),
                        outcome.target.c_str());
            allMoved = false;
        }
    }
    return allMoved ? 0 : 1;
}
