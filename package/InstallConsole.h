#pragma once

#include "package/InstallEngine.h"

#include <chrono>
#include <cstdio>

namespace sarnith::platform {
class InterruptWatch;
}

namespace sarnith::package {

// Progress, one line per file; the same lines for "sarnith-cli install" and
// for setup's engine when it runs without a screen. On a terminal a large
// file adds a line for each tenth of all the bytes it moves the installation
// on ("   40% of 12.3 MB"), so a long file shows it is being written; a
// pipe or a file gets the file lines only, written out a few times a second
// and at the end (a terminal sees each line at once). An interrupt seen by
// `interrupts` stops the installation between files and inside large ones.
class InstallConsole : public InstallReporter {
public:
    explicit InstallConsole(std::FILE *out, const platform::InterruptWatch *interrupts = nullptr);

    void installing(const std::string &target, std::size_t number, std::size_t count, std::uint64_t bytesDone,
                    std::uint64_t totalBytes) override;
    void progress(std::uint64_t bytesDone, std::uint64_t totalBytes) override;
    void finished(const std::vector<std::string> &installed) override;
    bool cancelled() override;

private:
    std::FILE *FOut;
    const platform::InterruptWatch *FInterrupts;
    bool FTerminal;
    std::uint64_t FShownTenth = 0; // of all the bytes, last shown
    std::size_t FFiles = 0;        // the last file's number: when finished, how many there were
    static constexpr std::chrono::milliseconds kFlushEvery{200};
    std::chrono::steady_clock::time_point FFlushed = std::chrono::steady_clock::now();
};

// "12.3 MB", "512 bytes": a size for people.
std::string readableSize(std::uint64_t bytes);

// Prints a failed installation's text (installFailureText) on `err`.
void printInstallFailure(const InstallError &error, std::FILE *err);

// Runs the script's installation with progress on `out` and a failure on
// `err`; returns the exit status: 0 when every file is in place, 1 otherwise.
int installWithConsole(const std::string &scriptPath, std::FILE *out, std::FILE *err,
                       const platform::InterruptWatch *interrupts = nullptr);

} // namespace sarnith::package
