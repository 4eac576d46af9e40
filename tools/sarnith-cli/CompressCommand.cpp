#include "Commands.h"

#include "CliSupport.h"
#include "Options.h"
#include "cabinet/CompressionRun.h"
#include "platform/HelperPrograms.h"
#include "platform/IoError.h"
#include "platform/Signals.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kCompressUsage[] =
    "Usage: sarnith-cli compress --name NAME --dir DIR [--self-extracting [--stub PATH]]\n"
    "                            [--threads N] FILE...\n"
    "\n"
    "Writes the FILEs into the cabinet DIR/NAME.cab, as Compress Files does: each\n"
    "file is stored under its bare name, in descending name order, with MSZIP\n"
    "compression.\n"
    "\n"
    "  --name NAME          package name, without extension (taken as typed)\n"
    "  --dir DIR            output directory (taken as typed)\n"
    "  --self-extracting    then turn the cabinet into the program DIR/NAME.exe:\n"
    "                       the stub followed by the cabinet; the cabinet is deleted\n"
    "  --stub PATH          the self-extractor stub (default: the helper extract.exe,\n"
    "                       in ../libexec/sarnith/ or next to sarnith-cli)\n"
    "  --threads N          compress on N threads (default: one per core)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Messages go to standard error. The exit status is 0 when the cabinet (and the\n"
    "program) was written with every file in it, 1 otherwise, 2 for a usage error.\n";

const char kCommand[] = "compress";

} // namespace

int runCompressCommand(int argc, char **argv)
{
    using namespace sarnith;
    failWritesPastFileSizeLimit();
    const auto options =
        parseOptions(argc, argv, {"--name", "--dir", "--stub", "--threads"}, {"--self-extracting"}, kCommand,
                     kCompressUsage);
    if (!options)
        return 2;
    if (options->help) {
        std::fputs(kCompressUsage, stdout);
        return 0;
    }
    unsigned threads = 0;
    if (auto value = options->value("--threads")) {
        char *end = nullptr;
        const long n = std::strtol(value->c_str(), &end, 10);
        if (value->empty() || *end || n < 1 || n > 64)
            return usageError(kCommand, kCompressUsage, "--threads takes a number from 1 to 64");
        threads = static_cast<unsigned>(n);
    }
    const auto name = options->value("--name"), dir = options->value("--dir");
    if (!name || !dir)
        return usageError(kCommand, kCompressUsage, "--name and --dir are required");
    cabinet::CabinetSettings settings;
    settings.packageName = *name;
    settings.outputDirectory = *dir;
    settings.selfExtracting = options->flag("--self-extracting");
    if (settings.packageName.empty() || settings.outputDirectory.empty()) {
        std::fputs("sarnith-cli: You must select File | New and fill in the options for this cab file before you "
                   "can compress the file list.\n",
                   stderr);
        return 1;
    }
    std::string stub = options->value("--stub").value_or("");
    if (stub.empty())
        stub = helperProgramPath("extract.exe");

    std::vector<cabinet::FileRow> rows;
    if (!fileListRows(options->operands, rows))
        return 1;

    CliReporter reporter;
    cabinet::CompressionRun run(reporter, stub);
    run.setThreadCount(threads);
    try {
        return run.run(settings, rows) ? 0 : 1;
    } catch (const EInOutError &e) {
        std::fprintf(stderr, "sarnith-cli: %s: %s\n", e.Path().c_str(), e.what());
        return 1;
    }
}
