#include "Commands.h"

#include <cstdio>
#include <cstring>

static const char kUsage[] =
    "Usage: sarnith-cli COMMAND [OPTIONS] ...\n"
    "\n"
    "Commands:\n"
    "  compress   write files into a cabinet, optionally a self-extracting program\n"
    "  encrypt    encrypt a file into <name>.ecf under a pass phrase\n"
    "  decrypt    decrypt a file into <name>.cab under a pass phrase\n"
    "  search     list the cabinet files below a folder\n"
    "  organise   move cabinet files into one folder, never replacing a file\n"
    "\n"
    "Run 'sarnith-cli COMMAND --help' for the options of a command.\n";

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char *command = argv[1];
    if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h") || !std::strcmp(command, "help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!std::strcmp(command, "compress"))
        return runCompressCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "encrypt"))
        return runEncryptCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "decrypt"))
        return runDecryptCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "search"))
        return runSearchCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "organise"))
        return runOrganiseCommand(argc - 2, argv + 2);
    std::fprintf(stderr, "sarnith-cli: unknown command '%s'\n\n%s", command, kUsage);
    return 2;
}
