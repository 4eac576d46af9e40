#include "Commands.h"

#include "cabinet/CompressionRun.h"
#include "platform/File.h"
#include "platform/HelperPrograms.h"
#include "platform/IoError.h"
#include "platform/Signals.h"
#include "platform/WordSort.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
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

// Messages become lines on standard error; a file left out fails the command.
class CliReporter : public sarnith::cabinet::CompressionReporter {
public:
    void setBusy(bool) override {}
    void setStatusText(const std::string &) override {}
    void processEvents() override {}
    void learn(bool) override {}
    void beginAdding(int) override {}
    void stepAdding() override {}
    void endAdding() override {}
    void showError(const std::string &text) override { std::fprintf(stderr, "sarnith-cli: %s\n", text.c_str()); }
    void showMessage(const std::string &text) override
    {
        std::fprintf(stderr, "sarnith-cli: %s\n", text.c_str());
    }
    void fileNotStored(const std::string &fullPath, int fciError) override
    {
        std::fprintf(stderr, "sarnith-cli: %s: not stored: %s\n", fullPath.c_str(),
                     sarnith::cabinet::fciErrorText(fciError).c_str());
    }
};

int usageError(const char *message, const char *argument = nullptr)
{
    if (argument)
        std::fprintf(stderr, "sarnith-cli compress: %s '%s'\n\n%s", message, argument, kCompressUsage);
    else
        std::fprintf(stderr, "sarnith-cli compress: %s\n\n%s", message, kCompressUsage);
    return 2;
}

} // namespace

int runCompressCommand(int argc, char **argv)
{
    using namespace sarnith;
    failWritesPastFileSizeLimit();
    cabinet::CabinetSettings settings;
    std::optional<std::string> name, dir, stubOption;
    // The options that take a text, and where it goes.
    auto textOption = [&](const char *option) -> std::optional<std::string> * {
        if (!std::strcmp(option, "--name"))
            return &name;
        if (!std::strcmp(option, "--dir"))
            return &dir;
        if (!std::strcmp(option, "--stub"))
            return &stubOption;
        return nullptr;
    };
    unsigned threads = 0;
    std::vector<std::string> files;
    bool optionsDone = false;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        // The option's value, or nullptr when the arguments end first.
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        if (optionsDone || arg[0] != '-' || !std::strcmp(arg, "-")) {
            files.emplace_back(arg);
        } else if (!std::strcmp(arg, "--")) {
            optionsDone = true;
        } else if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(kCompressUsage, stdout);
            return 0;
        } else if (std::optional<std::string> *into = textOption(arg)) {
            const char *v = value();
            if (!v)
                return usageError("missing value for", arg);
            *into = v;
        } else if (!std::strcmp(arg, "--self-extracting")) {
            settings.selfExtracting = true;
        } else if (!std::strcmp(arg, "--threads")) {
            const char *v = value();
            char *end = nullptr;
            long n = v ? std::strtol(v, &end, 10) : 0;
            if (!v || *end || n < 1 || n > 64)
                return usageError("--threads takes a number from 1 to 64");
            threads = static_cast<unsigned>(n);
        } else {
            return usageError("unknown option", arg);
        }
    }
    if (!name || !dir)
        return usageError("--name and --dir are required");
    settings.packageName = *name;
    settings.outputDirectory = *dir;
    if (settings.packageName.empty() || settings.outputDirectory.empty()) {
        std::fputs("sarnith-cli: You must select File | New and fill in the options for this cab file before you "
                   "can compress the file list.\n",
                   stderr);
        return 1;
    }
    std::string stub = stubOption.value_or("");
    if (stub.empty())
        stub = helperProgramPath("extract.exe");

    // The rows the file list would hold: absolute paths, in ascending name order.
    std::vector<cabinet::FileRow> rows;
    for (const std::string &file : files) {
        std::error_code error;
        std::string absolute = std::filesystem::absolute(file, error).string();
        if (error)
            absolute = file;
        try {
            File::openExisting(absolute, File::Access::Read).close();
        } catch (const EInOutError &) {
            std::fprintf(stderr, "sarnith-cli: Cannot open file %s\n", absolute.c_str());
            return 1;
        }
        rows.push_back({fileNamePart(absolute), directoryPart(absolute)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const cabinet::FileRow &a, const cabinet::FileRow &b) {
        return wordSortLess(a.caption, b.caption);
    });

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
