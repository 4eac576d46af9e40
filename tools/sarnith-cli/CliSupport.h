#pragma once

// What several commands share beyond the command line itself: the compression
// reporter, the file list's rows, the pass phrase and the encryption's message.

#include "Progress.h"

#include "cabinet/CompressionRun.h"
#include "platform/Signals.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace sarnith::cli {

// Messages become lines on standard error, each text of the windows followed
// by the reason behind it; a file left out fails the command. On a terminal
// a progress line shows the file being added and how far it is.
class CliReporter : public cabinet::HeadlessReporter {
public:
    explicit CliReporter(const platform::InterruptWatch &interrupts) : FInterrupts(interrupts) {}

    void beginAdding(int count) override;
    void stepAdding() override { ++FAdding; }
    void fileProgress(const std::string &fullPath, std::uint64_t done, std::uint64_t size) override;
    void endAdding() override;
    void showError(const std::string &text) override;
    void showMessage(const std::string &text) override;
    void showReason(const std::string &path, const std::string &reason) override;
    void fileNotStored(const std::string &fullPath, int fciError, const std::string &reason) override;
    bool cancelled() override { return FInterrupts.interrupted(); }
    // Wipes the progress line before a message of the caller's own.
    void clearProgress() { FProgress.clear(); }

private:
    const platform::InterruptWatch &FInterrupts;
    TerminalProgress FProgress;
    int FAdding = 0, FCount = 0;
};

// The rows the file list would hold for the FILEs: absolute paths, in
// ascending name order. Every FILE is checked before anything is written; for
// one that cannot be stored the reason is printed and the result is false.
bool fileListRows(const std::vector<std::string> &files, std::vector<cabinet::FileRow> &rows);

// The pass phrase: the first line of `passFile`, or asked for on the
// terminal without echo. Returns the exit status: 0 with the pass phrase in
// `passPhrase` (wiped by the caller), 1 when it could not be read, 2 when
// there is no way to ask for it.
int obtainPassPhrase(const std::optional<std::string> &passFile, std::string &passPhrase);

// The Encryption / Decryption dialog's message for a failed run over `file`,
// then the reason on a second line.
void printCryptError(bool encrypting, const std::string &file, const std::exception &error);

// The reason of a failure: the path and the system's text.
void printReason(const std::exception &error);

} // namespace sarnith::cli
