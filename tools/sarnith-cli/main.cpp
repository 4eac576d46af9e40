#include "CommandLine.h"
#include "Commands.h"

#include <cstdio>
#include <cstring>

static const char kUsage[] = "Usage: sarnith-cli COMMAND [OPTIONS] ...\n";

static const char kHelp[] =
    "Usage: sarnith-cli COMMAND [OPTIONS] ...\n"
    "\n"
    "Commands:\n"
    "  compress   write files into a cabinet, optionally a self-extracting program\n"
    "  encrypt    encrypt a file into <name>.ecf under a pass phrase\n"
    "  decrypt    decrypt a file into <name>.cab under a pass phrase\n"
    "  package    make a whole distribution package: cabinet, encrypted cabinet,\n"
    "             setup script, setup.ini, encrypted setup script and SETUP.EXE\n"
    "  install    run a setup script's [DefaultInstall] as SETUP.EXE does\n"
    "  search     list the cabinet files below a folder\n"
    "  organise   move cabinet files into one folder, never replacing a file\n"
    "\n"
    "Run 'sarnith-cli COMMAND --help' for the options of a command;\n"
    "'sarnith-cli --version' shows the version.\n";

static const char kTryHelp[] = "Try 'sarnith-cli --help' for more information.\n";

int main(int argc, char **argv)
{
    if (argc < 2) {
        sarnith::cli::say(stderr, "sarnith-cli: no command given\n");
        std::fputs(kUsage, stderr);
        std::fputs(kTryHelp, stderr);
        return sarnith::cli::kUsageError;
    }
    const char *command = argv[1];
    if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h") || !std::strcmp(command, "help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (!std::strcmp(command, "--version")) {
        sarnith::cli::say(stdout, "%s\n", sarnith::cli::versionLine().c_str());
        return 0;
    }
    if (!std::strcmp(command, "compress"))
        return runCompressCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "package"))
        return runPackageCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "encrypt"))
        return runEncryptCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "decrypt"))
        return runDecryptCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "install"))
        return runInstallCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "search"))
        return runSearchCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "organise"))
        return runOrganiseCommand(argc - 2, argv + 2);
    sarnith::cli::say(stderr, "sarnith-cli: unknown command '%s'\n", command);
    std::fputs(kUsage, stderr);
    std::fputs(kTryHelp, stderr);
    return sarnith::cli::kUsageError;
}
