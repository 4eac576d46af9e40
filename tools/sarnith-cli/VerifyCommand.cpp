#include "Commands.h"

#include "CliSupport.h"
#include "CommandLine.h"
#include "package/PackageCheck.h"
#include "platform/SecureZero.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {

const char kVerifyUsage[] = "sarnith-cli verify [--pass-file PATH] [-q] DIR";

const char kVerifyHelp[] =
    "Usage: sarnith-cli verify [--pass-file PATH] [-q] DIR\n"
    "\n"
    "Opens the package in DIR as SETUP.EXE will, under the pass phrase, without\n"
    "installing it and without writing anything into DIR: setup.ini (a4, a5 and a6\n"
    "bare names in DIR), the pass phrase (16 to 56 characters, as setup's field\n"
    "takes), the setup script (a6) decrypted and its first line the marker line, the\n"
    "cabinet (a4) decrypted with every data block and its checksum read, every file\n"
    "of the script's [DefaultInstall] in the cabinet and inside the install root\n"
    "($DESTDIR, / or the home directory, as for 'install'), and the readme (a3).\n"
    "\n"
    "Prints each check as it is done; at the first fault, its cause.\n"
    "\n"
    "  --pass-file PATH   read the pass phrase from the first line of PATH;\n"
    "                     otherwise it is asked for on the terminal, without echo\n"
    "  -q, --quiet        print only the fault\n"
    "  -h, --help         show this help\n"
    "      --version      show the version\n"
    "\n"
    "Exit status: 0 when setup would install the package, 1 when it would not,\n"
    "2 for a usage error.\n";

class VerifyPrinter : public sarnith::package::PackageCheckReporter {
public:
    explicit VerifyPrinter(bool quiet) : FQuiet(quiet) {}
    void checked(const sarnith::package::PackageCheckStep &step) override
    {
        if (!FQuiet || !step.passed)
            sarnith::cli::say(stdout, "%-13s %s: %s\n", step.name.c_str(), step.passed ? "ok" : "FAULT",
                              step.detail.c_str());
        std::fflush(stdout);
    }

private:
    bool FQuiet;
};

} // namespace

int runVerifyCommand(int argc, char **argv)
{
    using namespace sarnith;
    std::optional<std::string> passFile;
    bool quiet = false;
    cli::CommandLine commandLine("verify", kVerifyUsage, kVerifyHelp);
    commandLine.value("pass-file", passFile);
    commandLine.flag("quiet", quiet, 'q');
    if (auto status = commandLine.parse(argc, argv))
        return *status;
    if (commandLine.operands().size() != 1)
        return commandLine.usageError("one package directory DIR expected");
    const std::string &directory = commandLine.operands().front();

    std::string passPhrase;
    if (int status = cli::obtainPassPhrase(passFile, passPhrase); status != 0)
        return status;
    VerifyPrinter printer(quiet);
    const package::PackageCheckResult result = package::checkPackage(directory, passPhrase, &printer);
    secureZero(passPhrase);
    if (!result.installs()) {
        cli::say(stderr, "sarnith-cli: the package in %s would not install: %s\n", directory.c_str(),
                 result.fault().c_str());
        return 1;
    }
    if (!quiet)
        cli::say(stdout, "The package in %s opens under this pass phrase: setup would install it.\n",
                 directory.c_str());
    return 0;
}
