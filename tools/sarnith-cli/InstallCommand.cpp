#include "Commands.h"

#include "package/InstallConsole.h"
#include "platform/Signals.h"

#include <cstdio>

namespace {

const char kInstallDescription[] = "Runs the [DefaultInstall] section of a setup script as SETUP.EXE's install\n"
                                   "engine does: CopyFiles takes each file of the named sections from the cabinet\n"
                                   "of [SourceDisksNames], beside the script, into the directory of\n"
                                   "[DestinationDirs]. Directory id 30 is the install root: $DESTDIR when set,\n"
                                   "otherwise / for root and the home directory for everyone else.\n"
                                   "\n"
                                   "Every name, directory and size is checked before the first file is written.\n"
                                   "Each file is written beside its target under a hidden name, flushed and then\n"
                                   "renamed into place, so an interrupted install never leaves a damaged file\n"
                                   "under its name. Prints each file as it is installed; on a failure, the reason\n"
                                   "and the files already installed (which stay); the hidden files and the\n"
                                   "folders this run made are removed.\n";

const char kInstallNotes[] = "Exit status: 0 when every file is installed, 1 on a failure, 2 for a usage\n"
                             "error.\n";

class Install : public sarnith::cli::Command {
public:
    void declare(sarnith::cli::CommandLine &) override {}
    int run(const sarnith::cli::CommandLine &line) override
    {
        sarnith::platform::failWritesPastFileSizeLimit();
        sarnith::platform::InterruptWatch interrupts;
        const int status = sarnith::package::installWithConsole(line.operands().front(), stdout, stderr, &interrupts);
        if (interrupts.interrupted())
            interrupts.endAsInterrupted();
        return status;
    }
};

} // namespace

namespace sarnith::cli {

const CommandRow installCommand = {
    "install",
    "run a setup script's [DefaultInstall] as SETUP.EXE does",
    {},
    "SCRIPT.inf",
    kInstallDescription,
    kInstallNotes,
    1,
    1,
    "one SCRIPT.inf expected",
    [] { return std::unique_ptr<Command>(new Install); },
};

} // namespace sarnith::cli
