#include "Commands.h"

#include "platform/IoError.h"
#include "platform/Signals.h"
#include "utilities/Organiser.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

const sarnith::cli::OptionRow kOrganiseOptions[] = {
    {"to", 0, "DIR", true, "the folder the cabinets move into"},
};

const char kOrganiseDescription[] = "Moves every cabinet file found below each folder ROOT (as 'sarnith-cli search'\n"
                                    "finds them), and each cabinet file given as ROOT, into the folder DIR, as\n"
                                    "Organise Cabs does. A file is never replaced: a cabinet whose name is already\n"
                                    "taken in DIR stays where it is. Across filesystems a file is copied, flushed\n"
                                    "and only then removed; a copy that fails or is interrupted is removed and\n"
                                    "the file stays, and a file written to while it was copied (a download in\n"
                                    "progress) stays beside its copy. A cabinet whose folder was replaced since\n"
                                    "the search (by a link elsewhere, say) is left where it is. An interrupt\n"
                                    "(Ctrl-C, SIGTERM) ends the search at once, before anything moved.\n";

const char kOrganiseNotes[] = "Prints 'moved SOURCE -> TARGET' or 'left SOURCE: REASON' for each file, and\n"
                              "names each folder that could not be searched on standard error.\n"
                              "Exit status: 0 when every file moved, 1 when any was left, a folder could\n"
                              "not be searched or DIR is not a folder, 2 for a usage error.\n";

class Organise : public sarnith::cli::Command {
public:
    void declare(sarnith::cli::CommandLine &line) override { line.value("to", FTo); }
    int run(const sarnith::cli::CommandLine &line) override;

private:
    std::optional<std::string> FTo;
};

int Organise::run(const sarnith::cli::CommandLine &line)
{
    namespace fs = std::filesystem;
    using namespace sarnith::utilities;
    if (!FTo)
        return line.usageError("--to DIR is required");
    sarnith::platform::failWritesPastFileSizeLimit();
    std::error_code error;
    if (!fs::is_directory(*FTo, error)) {
        sarnith::cli::say(stderr, "sarnith-cli organise: %s: not a folder\n", FTo->c_str());
        return 1;
    }

    // Everything is found before anything moves, as in the dialog, so that a
    // target folder below a root is never searched for moved files. The
    // search writes nothing: an interrupt ends it, and the program, at once.
    bool allMoved = true;
    std::vector<FoundCabinet> cabinets;
    for (const std::string &root : line.operands()) {
        if (fs::is_directory(root, error)) {
            findCabinets(
                root, [&cabinets](const FoundCabinet &cabinet) { cabinets.push_back(cabinet); },
                [&allMoved](const std::string &folder, int code) {
                    sarnith::cli::say(stderr, "sarnith-cli organise: %s: %s\n", folder.c_str(),
                                      sarnith::platform::errnoText(code).c_str());
                    allMoved = false;
                });
        } else if (!fs::exists(fs::symlink_status(root, error))) {
            sarnith::cli::say(stdout, "left %s: %s\n", root.c_str(), sarnith::platform::errnoText(ENOENT).c_str());
            allMoved = false;
        } else if (!isCabinetName(root)) {
            sarnith::cli::say(stdout, "left %s: not a cabinet file\n", root.c_str());
            allMoved = false;
        } else {
            cabinets.push_back({root, {}});
        }
    }
    // From here an interrupt gives up the copy under way (its source stays)
    // and ends the run.
    sarnith::platform::InterruptWatch interrupts;
    Organiser organiser(*FTo);
    const auto interrupted = [&interrupts] { return interrupts.interrupted(); };
    for (const FoundCabinet &cabinet : cabinets) {
        if (interrupts.interrupted())
            break;
        const MoveOutcome outcome = organiser.move(cabinet, interrupted);
        if (outcome.moved()) {
            sarnith::cli::say(stdout, "moved %s -> %s\n", outcome.source.c_str(), outcome.target.c_str());
        } else {
            sarnith::cli::say(stdout, "left %s: %s (%s)\n", outcome.source.c_str(), stayedText(outcome).c_str(),
                              outcome.target.c_str());
            allMoved = false;
        }
    }
    std::fflush(stdout);
    if (interrupts.interrupted())
        interrupts.endAsInterrupted();
    return allMoved ? 0 : 1;
}

} // namespace

namespace sarnith::cli {

const CommandRow organiseCommand = {
    "organise",
    "move cabinet files into one folder, never replacing a file",
    kOrganiseOptions,
    "ROOT...",
    kOrganiseDescription,
    kOrganiseNotes,
    1,
    kAnyNumber,
    "at least one ROOT is required",
    [] { return std::unique_ptr<Command>(new Organise); },
};

} // namespace sarnith::cli
