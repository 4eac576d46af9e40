#include "Commands.h"

#include "CliSupport.h"
#include "cabinet/CompressionRun.h"
#include "crypto/FileCipher.h"
#include "crypto/PassPhrase.h"
#include "package/DistributionPackage.h"
#include "package/PackageCheck.h"
#include "package/ScriptNames.h"
#include "package/SetupImage.h"
#include "package/SetupProgramMark.h"
#include "package/Texts.h"
#include "package/WindowsPackageNames.h"
#include "platform/File.h"
#include "platform/HelperPrograms.h"
#include "platform/SecureZero.h"
#include "platform/Signals.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace sarnith;

const cli::OptionRow kPackageOptions[] = {
    {"name", 0, "NAME", true, "package name, without extension (taken as typed)"},
    {"dir", 0, "DIR", true, "output directory (taken as typed)"},
    {"install-dir", 0, "DIR", false, "install directory, without drive\n(default: myinstall\\directory)"},
    {"title", 0, "TEXT", false, "setup title shown by SETUP.EXE (default: empty)"},
    {"description", 0, "TEXT", false, "what is installed (default: empty)"},
    {"readme", 0, "NAME", false,
     "readme file name, without path (default: readme.txt);\n"
     "DIR must hold it (the author puts it there)"},
    {"pass-file", 0, "PATH", false,
     "read the pass phrase from the first line of PATH;\n"
     "otherwise it is asked for on the terminal, without echo.\n"
     "16 to 56 characters, its UTF-8 form at most 65 bytes."},
    {"compression", 0, "METHOD", false,
     "the cabinet's compression: mszip (the default), or\n"
     "lzx:BITS for LZX with a window of 2^BITS bytes, BITS\n"
     "from 15 to 21 (lzx alone: lzx:21)"},
    {"target", 0, "SYSTEM", false,
     "the end users' system: linux (the default) or windows;\n"
     "SETUP.EXE is the setup program for it (for windows the\n"
     "helper setup-win.exe, in ../libexec/sarnith/ or\n"
     "next to sarnith-cli)"},
    {"quiet", 'q', nullptr, false, "print nothing on success"},
};

const char kPackageDescription[] = "Makes a whole distribution package in DIR, byte for byte what the windows make\n"
                                   "from the same input: Compress Files writes NAME.cab (the FILEs under their bare\n"
                                   "names), Encrypt / Decrypt writes NAME.ecf, and the Distribution Wizard writes\n"
                                   "NAME.inf, setup.ini, NAME.in_ and SETUP.EXE. Existing files are replaced.\n"
                                   "SETUP.EXE is the setup program for the --target system's end users; the other\n"
                                   "files are the same for both. A package for Windows is checked with Windows'\n"
                                   "name rules too.\n"
                                   "With SOURCE_DATE_EPOCH set (seconds since 1970), each file's time is stored in\n"
                                   "UTC and no later than that, and the same input gives the same files.\n";

const char kPackageNotes[] = "Last, the package is opened as SETUP.EXE will open it ('sarnith-cli verify');\n"
                             "when it would not install, the cause is printed and the command fails, keeping\n"
                             "the files. On success the files to hand to the end user are printed, one path a\n"
                             "line: NAME.in_, NAME.ecf, SETUP.EXE, setup.ini and the readme.\n"
                             "Exit status: 0 on success, 1 on any failure (with the message the windows show\n"
                             "on standard error), 2 for a usage error.\n";

// The texts the wizard's fields take: one line each.
bool oneLine(const std::string &text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

int fail(const std::string &message)
{
    sarnith::cli::say(stderr, "%s\n", message.c_str());
    return 1;
}

// What the options give: the fields of the wizard's pages.
struct PackageOptions {
    std::optional<std::string> name, dir, installDir, title, description, readme, passFile;
    bool quiet = false;
    cabinet::Compression compression;
    package::SetupTarget target = package::SetupTarget::Linux;
};

int makePackage(const PackageOptions &options, const std::vector<std::string> &files, const std::string &passPhrase)
{
    package::DistributionPackage pkg;
    pkg.packageName = *options.name;
    pkg.outputDirectory = *options.dir;
    pkg.installDirectory = options.installDir.value_or(pkg.installDirectory);
    pkg.title = options.title.value_or("");
    pkg.description = options.description.value_or("");
    pkg.readme = options.readme.value_or(pkg.readme);

    // Compress Files: the cabinet, the rows stored from the last to the first.
    std::vector<cabinet::FileRow> rows;
    if (!cli::fileListRows(files, rows))
        return 1;
    // The wizard: its list is the main window's, last row first. Every name
    // the script will carry is checked before anything is written.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        pkg.fileNames.push_back(row->caption);
    try {
        pkg.checkScriptNames();
    } catch (const package::ScriptNameError &e) {
        fail(package::scriptErrorText(pkg.packageName));
        return fail(e.what());
    }
    // The setup program for the end users' system, before anything is
    // written: the Linux one is built in, the Windows one a helper file.
    std::vector<unsigned char> windowsSetup;
    std::span<const unsigned char> setupImage =
        package::findResource(package::kSetupResourceType, package::kSetupResourceName);
    if (options.target == package::SetupTarget::Windows) {
        if (const std::string problem = package::windowsDistributionProblem(pkg); !problem.empty())
            return fail("This package cannot be made for Windows end users: " + problem + "; nothing was written");
        try {
            windowsSetup = package::loadSetupProgram(platform::windowsSetupProgramPath(), options.target);
        } catch (const package::SetupProgramError &e) {
            return fail(std::string(e.what()) + "; nothing was written");
        }
        setupImage = windowsSetup;
    }
    platform::InterruptWatch interrupts;
    cli::CliReporter reporter(interrupts);
    // Never self-extracting: the package needs the cabinet itself.
    cabinet::CompressionRun run(reporter, std::string());
    cabinet::CabinetSettings settings;
    settings.packageName = pkg.packageName;
    settings.outputDirectory = pkg.outputDirectory;
    settings.compression = options.compression;
    try {
        if (!run.run(settings, rows) || interrupts.interrupted())
            return 1;
    } catch (const std::exception &e) {
        cli::printReason(e);
        return 1;
    }

    // Encrypt / Decrypt: the cabinet into <name>.ecf.
    const std::string cabinet = package::packagePath(pkg.outputDirectory, pkg.packageName, package::kCabinetExt);
    try {
        crypto::encryptFile(cabinet,
                            package::packagePath(pkg.outputDirectory, pkg.packageName, package::kEncryptedCabinetExt),
                            passPhrase);
    } catch (const std::exception &e) {
        cli::printCryptError(true, cabinet, e);
        return 1;
    }

    try {
        pkg.writeScript();
    } catch (const std::exception &e) {
        fail(package::scriptErrorText(pkg.packageName));
        cli::printReason(e);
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
        cli::printReason(e);
        return 1;
    }
    if (!pkg.writeSetupProgram(setupImage))
        return fail(package::setupProgramErrorText(pkg.setupProgramPath()));

    // Last, the package is opened as setup will open it.
    const package::PackageCheckResult check =
        package::checkPackage(pkg.outputDirectory, passPhrase, nullptr, options.target);
    if (!check.installs())
        return fail(package::packageFaultLine(pkg.outputDirectory, check.fault()));
    for (const std::string &file : pkg.distributedFiles()) {
        const std::string path = pkg.outputDirectory + platform::kPathSeparator
                                 + (file == package::kSetupProgramListedName ? package::kSetupProgramFileName : file);
        cli::printWritten(path, options.quiet);
    }
    return 0;
}

class Package : public cli::Command {
public:
    void declare(cli::CommandLine &line) override
    {
        line.value("name", FOptions.name);
        line.value("dir", FOptions.dir);
        line.value("install-dir", FOptions.installDir);
        line.value("title", FOptions.title);
        line.value("description", FOptions.description);
        line.value("readme", FOptions.readme);
        line.value("pass-file", FOptions.passFile);
        line.value("compression", FCompression);
        line.value("target", FTarget);
        line.flag("quiet", FOptions.quiet);
    }
    int run(const cli::CommandLine &line) override;

private:
    PackageOptions FOptions;
    std::optional<std::string> FCompression, FTarget;
};

int Package::run(const cli::CommandLine &line)
{
    platform::failWritesPastFileSizeLimit();
    if (!FOptions.name || !FOptions.dir)
        return line.usageError("--name and --dir are required");
    if (FCompression) {
        const auto compression = cabinet::Compression::parse(*FCompression);
        if (!compression)
            return line.usageError("--compression takes mszip, lzx or lzx:15 to lzx:21");
        FOptions.compression = *compression;
    }
    if (FTarget) {
        const auto target = package::parseSetupTarget(*FTarget);
        if (!target)
            return line.usageError("--target takes linux or windows");
        FOptions.target = *target;
    }
    for (const auto *text : {&FOptions.name, &FOptions.dir, &FOptions.installDir, &FOptions.title,
                             &FOptions.description, &FOptions.readme})
        if (!oneLine(text->value_or("")))
            return line.usageError("the wizard's fields take a single line each");
    if (FOptions.name->empty() || FOptions.dir->empty())
        return fail("You must select File | New and fill in the options for this cab file before you can compress "
                    "the file list.");

    std::string passPhrase;
    if (int status = cli::obtainPassPhrase(FOptions.passFile, passPhrase); status != 0)
        return status;
    int status = 1;
    const auto problem = crypto::checkPassPhrase(passPhrase);
    if (problem != crypto::PassPhraseProblem::None)
        fail(crypto::passPhraseProblemText(problem));
    else
        status = makePackage(FOptions, line.operands(), passPhrase);
    platform::secureZero(passPhrase);
    return status;
}

} // namespace

namespace sarnith::cli {

const CommandRow packageCommand = {
    "package",
    "make a whole distribution package: cabinet, encrypted cabinet,\n"
    "setup script, setup.ini, encrypted setup script and SETUP.EXE",
    kPackageOptions,
    "FILE...",
    kPackageDescription,
    kPackageNotes,
    0,
    kAnyNumber,
    "",
    [] { return std::unique_ptr<Command>(new Package); },
};

} // namespace sarnith::cli
