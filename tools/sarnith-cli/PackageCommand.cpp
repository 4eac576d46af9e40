#include "Commands.h"

#include "CliSupport.h"
#include "Options.h"
#include "cabinet/CompressionRun.h"
#include "crypto/FileCipher.h"
#include "crypto/PassPhrase.h"
#include "package/DistributionPackage.h"
#include "package/SetupImage.h"
#include "package/Texts.h"
#include "platform/File.h"
#include "platform/SecureZero.h"
#include "platform/Signals.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kPackageUsage[] =
    "Usage: sarnith-cli package --name NAME --dir DIR [--install-dir DIR] [--title TEXT]\n"
    "                           [--description TEXT] [--readme NAME] [--pass-file PATH]\n"
    "                           FILE...\n"
    "\n"
    "Makes a whole distribution package in DIR, byte for byte what the windows make\n"
    "from the same input: Compress Files writes NAME.cab (the FILEs under their bare\n"
    "names), Encrypt / Decrypt writes NAME.ecf, and the Distribution Wizard writes\n"
    "NAME.inf, setup.ini, NAME.in_ and SETUP.EXE. Existing files are replaced.\n"
    "\n"
    "  --name NAME          package name, without extension (taken as typed)\n"
    "  --dir DIR            output directory (taken as typed)\n"
    "  --install-dir DIR    install directory, without drive\n"
    "                       (default: myinstall\\directory)\n"
    "  --title TEXT         setup title shown by SETUP.EXE (default: empty)\n"
    "  --description TEXT   what is installed (default: empty)\n"
    "  --readme NAME        readme file name, without path (default: readme.txt);\n"
    "                       a warning when DIR holds no such file\n"
    "  --pass-file PATH     read the pass phrase from the first line of PATH;\n"
    "                       otherwise it is asked for on the terminal, without echo.\n"
    "                       16 to 56 characters, its UTF-8 form at most 65 bytes.\n"
    "  -h, --help           show this help\n"
    "\n"
    "On success the files to hand to the end user are printed, one path a line:\n"
    "NAME.in_, NAME.ecf, SETUP.EXE, setup.ini and the readme.\n"
    "Exit status: 0 on success, 1 on any failure (with the message the windows show\n"
    "on standard error), 2 for a usage error.\n";

const char kCommand[] = "package";

// The texts the wizard's fields take: one line each.
bool oneLine(const std::string &text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

int fail(const std::string &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

int makePackage(const Options &options, const std::string &passPhrase)
{
    using namespace sarnith;
    package::DistributionPackage pkg;
    pkg.packageName = *options.value("--name");
    pkg.outputDirectory = *options.value("--dir");
    pkg.installDirectory = options.value("--install-dir").value_or(pkg.installDirectory);
    pkg.title = options.value("--title").value_or("");
    pkg.description = options.value("--description").value_or("");
    pkg.readme = options.value("--readme").value_or(pkg.readme);

    // Compress Files: the cabinet, the rows stored from the last to the first.
    std::vector<cabinet::FileRow> rows;
    if (!fileListRows(options.operands, rows))
        return 1;
    CliReporter reporter;
    // Never self-extracting: the package needs the cabinet itself.
    cabinet::CompressionRun run(reporter, std::string());
    const cabinet::CabinetSettings settings{pkg.packageName, pkg.outputDirectory, false};
    try {
        if (!run.run(settings, rows))
            return 1;
    } catch (const std::exception &e) {
        printReason(e);
        return 1;
    }

    // Encrypt / Decrypt: the cabinet into <name>.ecf.
    const std::string cabinet = package::packagePath(pkg.outputDirectory, pkg.packageName,
                                                     package::kCabinetExt);
    try {
        crypto::encryptFile(cabinet, package::packagePath(pkg.outputDirectory, pkg.packageName,
                                                          package::kEncryptedCabinetExt),
                            passPhrase);
    } catch (const std::exception &e) {
        printCryptError(true, cabinet, e);
        return 1;
    }

    // The wizard: its list is the main window's, last row first.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        pkg.fileNames.push_back(row->caption);
    try {
        pkg.writeScript();
    } catch (const std::exception &e) {
        fail(package::scriptErrorText(pkg.packageName));
        printReason(e);
        return 1;
    }
    try {
        pkg.writeDescription();
    } catch (const std::exception &e) {
        return fail(package::generalErrorText(e.what()));
    }
    try {
        pkg.sealScript(passPhrase);
    } catch (const std::exception &e) {
        fail(package::sealErrorText(pkg.scriptPath()));
        printReason(e);
        return 1;
    }
    if (!pkg.writeSetupProgram(package::findResource(package::kSetupResourceType, package::kSetupResourceName)))
        return fail(package::setupProgramErrorText(pkg.setupProgramPath()));

    for (const std::string &file : pkg.distributedFiles()) {
        const std::string path = pkg.outputDirectory + kPathSeparator
                                 + (file == package::kSetupProgramListedName ? package::kSetupProgramFileName : file);
        std::printf("%s\n", path.c_str());
    }
    std::error_code error;
    const std::string readme = pkg.outputDirectory + kPathSeparator + pkg.readme;
    if (!std::filesystem::is_regular_file(readme, error))
        std::fprintf(stderr, "sarnith-cli: warning: the readme file %s is not in the package directory\n",
                     readme.c_str());
    return 0;
}

} // namespace

int runPackageCommand(int argc, char **argv)
{
    using namespace sarnith;
    failWritesPastFileSizeLimit();
    const auto options = parseOptions(argc, argv, {"--name", "--dir", "--install-dir", "--title", "--description",
                                                   "--readme", "--pass-file"},
                                      {}, kCommand, kPackageUsage);
    if (!options)
        return 2;
    if (options->help) {
        std::fputs(kPackageUsage, stdout);
        return 0;
    }
    if (!options->value("--name") || !options->value("--dir"))
        return usageError(kCommand, kPackageUsage, "--name and --dir are required");
    for (const char *text : {"--name", "--dir", "--install-dir", "--title", "--description", "--readme"})
        if (!oneLine(options->value(text).value_or("")))
            return usageError(kCommand, kPackageUsage, std::string(text) + " takes a single line");
    if (options->value("--name")->empty() || options->value("--dir")->empty())
        return fail("You must select File | New and fill in the options for this cab file before you can compress "
                    "the file list.");

    std::string passPhrase;
    if (int status = obtainPassPhrase(options->value("--pass-file"), passPhrase); status != 0)
        return status;
    int status = 1;
    const auto problem = crypto::checkPassPhrase(passPhrase);
    if (problem != crypto::PassPhraseProblem::None)
        fail(crypto::passPhraseProblemText(problem));
    else
        status = makePackage(*options, passPhrase);
    secureZero(passPhrase);
    return status;
}
