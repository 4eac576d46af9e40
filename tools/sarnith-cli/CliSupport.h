#pragma once

#include "cabinet/CompressionRun.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

// What several commands share.

// Compression messages become lines on standard error; a file left out
// fails the command.
class CliReporter : public sarnith::cabinet::CompressionReporter {
public:
    void setBusy(bool) override {}
    void setStatusText(const std::string &) override {}
    void processEvents() override {}
    void learn(bool) override {}
    void beginAdding(int) override {}
    void stepAdding() override {}
    void endAdding() override {}
    void showError(const std::string &text) override;
    void showMessage(const std::string &text) override;
    void fileNotStored(const std::string &fullPath, int fciError) override;
};

// The rows the file list would hold for these files: absolute paths, in
// ascending name order. Prints "Cannot open file" and returns false for a
// file that cannot be read.
bool fileListRows(const std::vector<std::string> &files, std::vector<sarnith::cabinet::FileRow> &rows);

// The pass phrase: the first line of `passFile`, or asked for on the
// terminal without echo. Returns the exit status: 0 with the pass phrase in
// `passPhrase` (wiped by the caller), 1 when it could not be read, 2 when
// there is no way to ask for it.
int obtainPassPhrase(const std::optional<std::string> &passFile, std::string &passPhrase);

// The Encryption / Decryption dialog's message for a failed run over `file`,
// then the reason on a second line.
void printCryptError(bool encrypting, const std::string &file, const std::exception &error);

// The reason of a failure on a line of its own: the path and the system's text.
void printReason(const std::exception &error);
