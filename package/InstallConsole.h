#pragma once

#include "package/InstallEngine.h"

#include <cstdio>

namespace sarnith::platform {
class InterruptWatch;
}

namespace sarnith::package {

// Progress on a terminal, one line per file; the same lines for
// "sarnith-cli install" and for setup's engine when it runs without a screen.
// An interrupt seen by `interrupts` stops the installation between files.
class InstallConsole : public InstallReporter {
public:
    explicit InstallConsole(std::FILE *out, const platform::InterruptWatch *interrupts = nullptr)
        : FOut(out), FInterrupts(interrupts)
    {
    }

    void installing(const std::string &target, std::size_t number, std::size_t count, std::uint64_t bytesDone,
                    std::uint64_t totalBytes) override;
    void finished(const std::vector<std::string> &installed) override;
    bool cancelled() override;

private:
    std::FILE *FOut;
    const platform::InterruptWatch *FInterrupts;
};

// Prints a failed installation's text (installFailureText) on `err`.
void printInstallFailure(const InstallError &error, std::FILE *err);

// Runs the script's installation with progress on `out` and a failure on
// `err`; returns the exit status: 0 when every file is in place, 1 otherwise.
int installWithConsole(const std::string &scriptPath, std::FILE *out, std::FILE *err,
                       const platform::InterruptWatch *interrupts = nullptr);

} // namespace sarnith::package
