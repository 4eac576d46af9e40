#pragma once

// What several commands share beyond the command line itself: the compression
// reporter, the file list's rows, the pass phrase and the encryption's message.

#include "cabinet/CompressionRun.h"
#include "platform/Signals.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace sarnith::cli {

// Messages become lines on standard error, each text of the windows followed
// by the reason behind it; a file left out fails the command.
class CliReporter : public cabinet::HeadlessReporter {
public:
    explicit CliReporter(const platform::InterruptWatch &interrupts) : FInterrupts(interrupts) {}

    void showError(const std::string &text) override;
    void showMessage(const std::string &text) override;
    void showReason(const std::string &path, const std::string &reason) override;
    void fileNotStored(const std::string &fullPath, int fciError, const std::string &reason) override;
    bool cancelled() override { return FInterrupts.interrupted(); }

private:
    const platform::InterruptWatch &FInterrupts;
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
