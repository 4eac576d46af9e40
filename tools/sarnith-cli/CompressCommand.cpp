#include "Commands.h"

#include "CliSupport.h"

#include "cabinet/CompressionRun.h"
#include "platform/File.h"
#include "platform/HelperPrograms.h"
#include "platform/IoError.h"
#include "platform/Signals.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sarnith;
using sarnith::cli::printError;

const char kCompressUsage[] = "sarnith-cli compress --name NAME --dir DIR [--self-extracting [--target SYSTEM] "
                              "[--stub PATH]] [--threads N] [--quiet] FILE...";

const char kCompressHelp[] = "Usage: sarnith-cli compress --name NAME --dir DIR [--self-extracting\n"
                             "                            [--target SYSTEM] [--stub PATH]] [--threads N]\n"
                             "                            [--quiet] FILE...\n"
                             "\n"
                             "Writes the FILEs into the cabinet DIR/NAME.cab, as Compress Files does: each\n"
                             "file is stored under its bare name, in descending name order, with MSZIP\n"
                             "compression. Only regular files are stored. The cabinet is written under a\n"
                             "temporary name beside it and takes its place when complete, so an existing\n"
                             "cabinet may be one of the FILEs.\n"
                             "\n"
                             "  --name NAME          package name, without extension (taken as typed)\n"
                             "  --dir DIR            output directory (taken as typed)\n"
                             "  --self-extracting    then turn the cabinet into the program DIR/NAME.exe:\n"
                             "                       the stub followed by the cabinet; the cabinet is deleted\n"
                             "  --target SYSTEM      the system the program runs on: linux (the default) or\n"
                             "                       windows (a Windows x86-64 program); only with\n"
                             "                       --self-extracting\n"
                             "  --stub PATH          the self-extractor stub (default: the helper for the\n"
                             "                       target, extract.exe or extract-windows.exe, in\n"
                             "                       ../libexec/sarnith/ or next to sarnith-cli); only\n"
                             "                       with --self-extracting\n"
                             "  --threads N          compress on N threads (default: one per core)\n"
                             "  -q, --quiet          print nothing on success\n"
                             "  -h, --help           show this help\n"
                             "      --version        show the version\n"
                             "\n"
                             "Options also take the form --option=VALUE. On success the file written is\n"
                             "printed on standard output; messages go to standard error. Interrupted\n"
                             "(Ctrl-C, SIGTERM), the command removes what it had begun to write. The exit\n"
                             "status is 0 when the cabinet (and the program) was written with every file in\n"
                             "it, 1 otherwise, 2 for a usage error.\n";

class Compress : public cli::Command {
public:
    void declare(cli::CommandLine &line) override
    {
        line.value("name", FName);
        line.value("dir", FDir);
        line.flag("self-extracting", FSettings.selfExtracting);
        line.value("target", FTarget);
        line.value("stub", FStub);
        line.value("threads", FThreads);
        line.flag("quiet", FQuiet, 'q');
    }
    int run(const cli::CommandLine &line) override;

private:
    cabinet::CabinetSettings FSettings;
    std::optional<std::string> FName, FDir, FTarget, FStub, FThreads;
    bool FQuiet = false;
};

int Compress::run(const cli::CommandLine &line)
{
    platform::failWritesPastFileSizeLimit();
    cabinet::CabinetSettings &settings = FSettings;
    if (!FName || !FDir)
        return line.usageError("--name and --dir are required");
    if (FStub && !settings.selfExtracting)
        return line.usageError("--stub needs --self-extracting");
    if (FTarget && !settings.selfExtracting)
        return line.usageError("--target needs --self-extracting");
    if (FTarget && *FTarget != "linux" && *FTarget != "windows")
        return line.usageError("--target takes linux or windows");
    const bool forWindows = FTarget && *FTarget == "windows";
    unsigned threads = 0;
    if (FThreads) {
        char *end = nullptr;
        const long n = std::strtol(FThreads->c_str(), &end, 10);
        if (FThreads->empty() || *end || n < 1 || n > 64)
            return line.usageError("--threads takes a number from 1 to 64");
        threads = static_cast<unsigned>(n);
    }
    settings.packageName = *FName;
    settings.outputDirectory = *FDir;
    if (settings.packageName.empty() || settings.outputDirectory.empty()) {
        printError("You must select File | New and fill in the options for this cab file before you can compress "
                   "the file list.");
        return 1;
    }
    std::string stub = FStub.value_or("");
    if (stub.empty())
        stub = forWindows ? platform::windowsSelfExtractorStubPath() : platform::helperProgramPath("extract.exe");

    std::vector<cabinet::FileRow> rows;
    if (!cli::fileListRows(line.operands(), rows))
        return 1;

    // Before the compressing threads start, so that they leave interrupts to it.
    platform::InterruptWatch interrupts;
    cli::CliReporter reporter(interrupts);
    cabinet::CompressionRun run(reporter, stub);
    run.setThreadCount(threads);
    bool complete = false;
    try {
        complete = run.run(settings, rows);
        reporter.clearProgress();
    } catch (const platform::IoError &e) {
        reporter.clearProgress();
        printError(e.path() + ": " + e.what());
        printError(e.path() + ": " + sarnith::platform::errnoText(e.code()));
        return 1;
    }
    if (interrupts.interrupted()) {
        printError("interrupted: nothing was written");
        interrupts.endAsInterrupted();
    }
    if (complete)
        cli::printWritten(settings.outputDirectory + platform::kPathSeparator + settings.packageName
                              + (settings.selfExtracting ? ".exe" : ".cab"),
                          FQuiet);
    return complete ? 0 : 1;
}

} // namespace

namespace sarnith::cli {

const CommandRow compressCommand = {
    "compress",
    "write files into a cabinet, optionally a self-extracting program",
    kCompressUsage,
    kCompressHelp,
    0,
    kAnyNumber,
    "",
    [] { return std::unique_ptr<Command>(new Compress); },
};

} // namespace sarnith::cli
