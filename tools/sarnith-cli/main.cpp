#include "CommandLine.h"
#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsage[] = "Usage: sarnith-cli COMMAND [OPTIONS] ...\n";
const char kTryHelp[] = "Try 'sarnith-cli --help' for more information.\n";

} // namespace

int main(int argc, char **argv)
{
    using namespace sarnith::cli;
    if (argc < 2) {
        say(stderr, "sarnith-cli: no command given\n");
        std::fputs(kUsage, stderr);
        std::fputs(kTryHelp, stderr);
        return kUsageError;
    }
    const char *command = argv[1];
    if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h") || !std::strcmp(command, "help")) {
        std::fputs(overviewHelp().c_str(), stdout);
        return 0;
    }
    if (!std::strcmp(command, "--version")) {
        say(stdout, "%s\n", versionLine().c_str());
        return 0;
    }
    for (const CommandRow *row : commandTable())
        if (!std::strcmp(command, row->name))
            return runCommand(*row, argc - 2, argv + 2);
    say(stderr, "sarnith-cli: unknown command '%s'\n", command);
    std::fputs(kUsage, stderr);
    std::fputs(kTryHelp, stderr);
    return kUsageError;
}
