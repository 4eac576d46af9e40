/*
 * Turns the engine's reports into plain text lines on a stream. installWithConsole() makes one
 * reporter, passes it to installScript(), and turns an InstallError into failure text and exit
 * status 1. The engine calls installing() before each file, progress() inside large ones and
 * finished() at the end. FShownTenth and FFiles carry what was shown from one call to the next.
 */
#include "package/InstallConsole.h"

#include "platform/File.h"
#include "platform/PrintableText.h"

#include "platform/Signals.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace sarnith::package {

InstallConsole::InstallConsole(std::FILE *out, const platform::InterruptWatch *interrupts)
    : FOut(out), FInterrupts(interrupts), FTerminal(platform::streamIsTerminal(out))
{
}

std::string readableSize(std::uint64_t bytes)
{
    if (bytes < 1000)
        return std::to_string(bytes) + " bytes";
    const char *units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // Steps are of 1000, not 1024: 12300000 becomes 12300 kB, then 12.3 MB. The last unit keeps
    // whatever is left, so 5000 TB stays "5000.0 TB" and the index stays inside `units`.
    while (value >= 1000 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

void InstallConsole::installing(const std::string &target, std::size_t number, std::size_t count,
                                std::uint64_t bytesDone, std::uint64_t totalBytes)
{
    if (FTerminal) {
        platform::printMessage(FOut, "[%zu/%zu] %s\n", number, count, target.c_str());
    } else {
        // A pipe or a file takes the lines in a few writes a second, not one
        // per file: with many small files that write was a good part of the work.
        const std::string line = platform::formatMessage("[%zu/%zu] %s\n", number, count, target.c_str());
        std::fwrite(line.data(), 1, line.size(), FOut);
        const auto now = std::chrono::steady_clock::now();
        if (now - FFlushed >= kFlushEvery) {
            std::fflush(FOut);
            FFlushed = now;
        }
    }
    // Tenths reached before this file count as shown: a file that starts at 35 of 100 bytes sets
    // 3, so its first progress line is the one for 40%. A total of 0 is skipped, as it would
    // divide by zero.
    if (totalBytes)
        FShownTenth = bytesDone * 10 / totalBytes;
    FFiles = number;
}

void InstallConsole::progress(std::uint64_t bytesDone, std::uint64_t totalBytes)
{
    if (!FTerminal || !totalBytes)
        return;
    const std::uint64_t tenth = bytesDone * 10 / totalBytes;
    if (tenth <= FShownTenth)
        return;
    FShownTenth = tenth;
    platform::printMessage(FOut, "      %u%% of %s\n", static_cast<unsigned>(tenth * 10),
                           readableSize(totalBytes).c_str());
}

void InstallConsole::finished(const std::vector<std::string> &installed)
{
    // The list is empty when the run was asked to list nothing.
    platform::printMessage(FOut, "%zu file(s) installed.\n", std::max(installed.size(), FFiles));
}

bool InstallConsole::cancelled()
{
    // Without a watch nothing can interrupt the run.
    return FInterrupts && FInterrupts->interrupted();
}

void printInstallFailure(const InstallError &error, std::FILE *err)
{
    for (const std::string &line : installFailureLines(error))
        platform::printMessage(err, "%s\n", line.c_str());
}

int installWithConsole(const std::string &scriptPath, std::FILE *out, std::FILE *err,
                       const platform::InterruptWatch *interrupts)
{
    InstallConsole console(out, interrupts);
    try {
        installScript(scriptPath, console);
        return 0;
    } catch (const InstallError &e) {
        // File lines still in the buffer go out first, so that they stand before the failure when
        // both streams end in the same place.
        std::fflush(out);
        printInstallFailure(e, err);
        return 1;
    }
}

} // namespace sarnith::package
