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

const sarnith::cli::OptionRow kCompressOptions[] = {
    {"name", 0, "NAME", true, "package name, without extension (taken as typed)"},
    {"dir", 0, "DIR", true, "output directory (taken as typed)"},
    {"self-extracting", 0, nullptr, false,
     "then turn the cabinet into the program DIR/NAME.exe:\n"
     "the stub followed by the cabinet; the cabinet is deleted"},
    {"target", 0, "SYSTEM", false,
     "the system the program runs on: linux (the default) or\n"
     "windows (a Windows x86-64 program); only with\n"
     "--self-extracting"},
    {"stub", 0, "PATH", false,
     "the self-extractor stub (default: the helper for the\n"
     "target, extract.exe or extract-windows.exe, in\n"
     "../libexec/sarnith/ or next to sarnith-cli); only\n"
     "with --self-extracting"},
    {"compression", 0, "METHOD", false,
     "mszip (the default), or lzx:BITS for LZX with a window\n"
     "of 2^BITS bytes, BITS from 15 to 21 (lzx alone: lzx:21);\n"
     "LZX makes smaller cabinets, more slowly"},
    {"threads", 0, "N", false,
     "compress on N threads (default: one per core); the\n"
     "cabinet's bytes are the same for every N"},
    {"quiet", 'q', nullptr, false, "print nothing on success"},
};

const char kCompressDescription[] = "Writes the FILEs into the cabinet DIR/NAME.cab, as Compress Files does: each\n"
                                    "file is stored under its bare name, in descending name order, with MSZIP\n"
                                    "compression unless asked otherwise. Only regular files are stored. The\n"
                                    "cabinet is written under a temporary name beside it and takes its place when\n"
                                    "complete, so an existing cabinet may be one of the FILEs. With\n"
                                    "SOURCE_DATE_EPOCH set (seconds since 1970), each file's time is stored in UTC\n"
                                    "and no later than that.\n";

const char kCompressNotes[] = "On success the file written is printed on standard output; messages go to\n"
                              "standard error. Interrupted (Ctrl-C, SIGTERM), the command removes what it had\n"
                              "begun to write. The exit status is 0 when the cabinet (and the program) was\n"
                              "written with every file in it, 1 otherwise, 2 for a usage error.\n";

class Compress : public cli::Command {
public:
    void declare(cli::CommandLine &line) override
    {
        line.value("name", FName);
        line.value("dir", FDir);
        line.flag("self-extracting", FSettings.selfExtracting);
        line.value("target", FTarget);
        line.value("stub", FStub);
        line.value("compression", FCompression);
        line.value("threads", FThreads);
        line.flag("quiet", FQuiet);
    }
    int run(const cli::CommandLine &line) override;

private:
    cabinet::CabinetSettings FSettings;
    std::optional<std::string> FName, FDir, FTarget, FStub, FThreads, FCompression;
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
    if (FCompression) {
        const auto compression = cabinet::Compression::parse(*FCompression);
        if (!compression)
            return line.usageError("--compression takes mszip, lzx or lzx:15 to lzx:21");
        settings.compression = *compression;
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
    kCompressOptions,
    "FILE...",
    kCompressDescription,
    kCompressNotes,
    0,
    kAnyNumber,
    "",
    [] { return std::unique_ptr<Command>(new Compress); },
};

} // namespace sarnith::cli
