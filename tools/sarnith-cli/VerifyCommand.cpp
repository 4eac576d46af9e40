#include "Commands.h"

#include "CliSupport.h"
#include "CommandLine.h"
#include "package/PackageCheck.h"
#include "platform/SecureZero.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {

const sarnith::cli::OptionRow kVerifyOptions[] = {
    {"pass-file", 0, "PATH", false,
     "read the pass phrase from the first line of PATH;\n"
     "otherwise it is asked for on the terminal, without echo"},
    {"quiet", 'q', nullptr, false, "print only the fault"},
};

const char kVerifyDescription[] = "Opens the package in DIR as SETUP.EXE will, under the pass phrase, without\n"
                                  "installing it and without writing anything into DIR: setup.ini (a4, a5 and a6\n"
                                  "bare names in DIR), the pass phrase (16 to 56 characters, as setup's field\n"
                                  "takes), the setup script (a6) decrypted and its first line the marker line, the\n"
                                  "cabinet (a4) decrypted with every data block and its checksum read, every file\n"
                                  "of the script's [DefaultInstall] in the cabinet and inside the install root\n"
                                  "($DESTDIR, / or the home directory, as for 'install'), and the readme (a3).\n"
                                  "\n"
                                  "Prints each check as it is done; at the first fault, its cause.\n";

const char kVerifyNotes[] = "Exit status: 0 when setup would install the package, 1 when it would not,\n"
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

class Verify : public sarnith::cli::Command {
public:
    void declare(sarnith::cli::CommandLine &line) override
    {
        line.value("pass-file", FPassFile);
        line.flag("quiet", FQuiet);
    }
    int run(const sarnith::cli::CommandLine &line) override;

private:
    std::optional<std::string> FPassFile;
    bool FQuiet = false;
};

int Verify::run(const sarnith::cli::CommandLine &line)
{
    using namespace sarnith;
    const std::string &directory = line.operands().front();
    std::string passPhrase;
    if (int status = cli::obtainPassPhrase(FPassFile, passPhrase); status != 0)
        return status;
    VerifyPrinter printer(FQuiet);
    const package::PackageCheckResult result = package::checkPackage(directory, passPhrase, &printer);
    platform::secureZero(passPhrase);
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
