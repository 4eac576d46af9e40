#include "Commands.h"

#include "CliSupport.h"
#include "CommandLine.h"
#include "package/PackageCheck.h"
#include "package/SetupProgramMark.h"
#include "platform/SecureZero.h"
#include "platform/Signals.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {

const sarnith::cli::OptionRow kVerifyOptions[] = {
    {"pass-file", 0, "PATH", false,
     "read the pass phrase from the first line of PATH;\n"
     "otherwise it is asked for on the terminal, without echo"},
    {"target", 0, "SYSTEM", false,
     "the end users' system the package must be for: linux\n"
     "or windows (default: the one its SETUP.EXE is for)"},
    {"quiet", 'q', nullptr, false, "print only the fault"},
};

const char kVerifyDescription[] = "Opens the package in DIR through SETUP.EXE's own steps, under the pass phrase,\n"
                                  "without installing it and without writing anything into DIR: setup.ini (a\n"
                                  "regular file; a3, a4, a5 and a6 distinct bare names in DIR, none of them\n"
                                  "SETUP.EXE, setup.ini or the setup script's name), the pass phrase (16 to 56\n"
                                  "characters, as setup's field takes), the setup script (a6) decrypted and its\n"
                                  "first line the marker line, the cabinet (a4) decrypted with every data block and\n"
                                  "its checksum read, the script planned and its targets checked as the install\n"
                                  "engine does before it writes (inside the install root: $DESTDIR, / or the home\n"
                                  "directory, as for 'install'), the readme (a3), and SETUP.EXE: there,\n"
                                  "executable and the setup program Sarnith writes. The decrypted files go to a\n"
                                  "private folder in $TMPDIR, removed at the end.\n"
                                  "\n"
                                  "A package whose SETUP.EXE is the setup program for Windows (or any package\n"
                                  "with --target windows) is for Windows end users: its files and every name it\n"
                                  "installs must be names Windows takes (no device names such as CON or\n"
                                  "NUL.txt, no \":\", no dot or blank at the end, no two names that differ only\n"
                                  "in case), planned into the system drive's root; SETUP.EXE need not be\n"
                                  "executable here. With --target, a SETUP.EXE for the other system is a fault.\n"
                                  "\n"
                                  "Prints each check as it is done; at the first fault, its cause.\n";

const char kVerifyNotes[] = "Exit status: 0 when setup would install the package, 1 when it would not,\n"
                            "2 for a usage error.\n";

class VerifyPrinter : public sarnith::package::PackageCheckReporter {
public:
    VerifyPrinter(bool quiet, const sarnith::platform::InterruptWatch &interrupts)
        : FQuiet(quiet), FInterrupts(interrupts)
    {
    }
    void checked(const sarnith::package::PackageCheckStep &step) override
    {
        if (!FQuiet || !step.passed)
            sarnith::cli::say(stdout, "%-13s %s: %s\n", step.name.c_str(), step.passed ? "ok" : "FAULT",
                              step.detail.c_str());
        std::fflush(stdout);
    }
    bool cancelled() override { return FInterrupts.interrupted(); }

private:
    bool FQuiet;
    const sarnith::platform::InterruptWatch &FInterrupts;
};

class Verify : public sarnith::cli::Command {
public:
    void declare(sarnith::cli::CommandLine &line) override
    {
        line.value("pass-file", FPassFile);
        line.value("target", FTarget);
        line.flag("quiet", FQuiet);
    }
    int run(const sarnith::cli::CommandLine &line) override;

private:
    std::optional<std::string> FPassFile, FTarget;
    bool FQuiet = false;
};

int Verify::run(const sarnith::cli::CommandLine &line)
{
    using namespace sarnith;
    const std::string &directory = line.operands().front();
    std::optional<package::SetupTarget> target;
    if (FTarget) {
        target = package::parseSetupTarget(*FTarget);
        if (!target)
            return line.usageError("--target takes linux or windows");
    }
    std::string passPhrase;
    if (int status = cli::obtainPassPhrase(FPassFile, passPhrase); status != 0)
        return status;
    // Ctrl-C ends the check after its current step, once the private
    // folder of the decrypted files is gone.
    platform::InterruptWatch interrupts;
    VerifyPrinter printer(FQuiet, interrupts);
    const package::PackageCheckResult result = package::checkPackage(directory, passPhrase, &printer, target);
    platform::secureZero(passPhrase);
    if (interrupts.interrupted())
        interrupts.endAsInterrupted();
    if (!result.installs()) {
        cli::say(stderr, "sarnith-cli: the package in %s would not install: %s\n", directory.c_str(),
                 result.fault().c_str());
        return 1;
    }
    if (!FQuiet)
        cli::say(stdout, "The package in %s opens under this pass phrase: setup would install it.\n",
                 directory.c_str());
    return 0;
}

} // namespace

namespace sarnith::cli {

const CommandRow verifyCommand = {
    "verify",
    "check a package under its pass phrase as SETUP.EXE would open it",
    kVerifyOptions,
    "DIR",
    kVerifyDescription,
    kVerifyNotes,
    1,
    1,
    "one package directory DIR expected",
    [] { return std::unique_ptr<Command>(new Verify); },
};

} // namespace sarnith::cli
