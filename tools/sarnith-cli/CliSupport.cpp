#include "CliSupport.h"

#include "CommandLine.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/SecureZero.h"
#include "platform/Terminal.h"
#include "platform/WordSort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace sarnith::cli {

namespace {

constexpr std::size_t kMaxLineBytes = 4096;

// The first line of the file, without its line end; wiped by the caller.
bool readPassFile(const std::string &path, std::string &passPhrase)
{
    char buffer[kMaxLineBytes];
    std::size_t got = 0;
    bool ok = true;
    try {
        platform::File file = platform::File::openExisting(path, platform::File::Access::Read);
        got = file.read(buffer, sizeof buffer);
    } catch (const platform::IoError &e) {
        say(stderr, "sarnith-cli: cannot read the pass phrase file %s: %s\n", path.c_str(), e.what());
        ok = false;
    }
    if (ok) {
        std::size_t end = 0;
        while (end < got && buffer[end] != '\n')
            ++end;
        if (end > 0 && buffer[end - 1] == '\r')
            --end;
        // Editors may begin a UTF-8 file with a byte-order mark; it is not text.
        static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
        const std::size_t begin = std::string_view(buffer, end).starts_with(kByteOrderMark) ? 3 : 0;
        passPhrase.reserve(kMaxLineBytes);
        passPhrase.assign(buffer + begin, end - begin);
    }
    // A read that failed part way may have left part of the file here too.
    platform::secureZero(buffer, sizeof buffer);
    return ok;
}

// Why a FILE cannot be stored, before anything is written; nothing when it can.
std::optional<std::string> unusableInput(const std::string &path)
{
    try {
        switch (platform::fileStatus(path).kind) {
        case platform::FileKind::Regular:
            return std::nullopt;
        case platform::FileKind::Directory:
            return sarnith::platform::errnoText(EISDIR);
        case platform::FileKind::Other:
            return std::string("not a regular file");
        }
    } catch (const platform::IoError &e) {
        return sarnith::platform::errnoText(e.code());
    }
    return std::nullopt;
}

} // namespace

void CliReporter::beginAdding(int count)
{
    FCount = count;
    FAdding = 0;
}

void CliReporter::fileProgress(const std::string &fullPath, std::uint64_t done, std::uint64_t size)
{
    FProgress.show("Compressing [" + std::to_string(FAdding) + "/" + std::to_string(FCount) + "] "
                       + platform::fileNamePart(fullPath),
                   done, size);
}

void CliReporter::endAdding()
{
    // The cabinet is put together after the last file: that takes a while too.
    FProgress.showNow("Writing the cabinet");
}

void CliReporter::showError(const std::string &text)
{
    FProgress.clear();
    printError(text);
}

void CliReporter::showMessage(const std::string &text)
{
    FProgress.clear();
    printError(text);
}

void CliReporter::showReason(const std::string &path, const std::string &reason)
{
    FProgress.clear();
    printError(path + ": " + reason);
}

void CliReporter::fileNotStored(const std::string &fullPath, int fciError, const std::string &reason)
{
    FProgress.clear();
    printError(fullPath + ": not stored: " + cabinet::fciErrorText(fciError));
    printError(fullPath + ": " + reason);
}

bool fileListRows(const std::vector<std::string> &files, std::vector<cabinet::FileRow> &rows)
{
    std::error_code error;
    std::string workingDirectory = std::filesystem::current_path(error).string();
    if (!workingDirectory.empty() && workingDirectory.back() != platform::kPathSeparator)
        workingDirectory += platform::kPathSeparator;
    rows.reserve(files.size());
    for (const std::string &file : files) {
        const std::string absolute = file.front() == platform::kPathSeparator ? file : workingDirectory + file;
        if (auto reason = unusableInput(absolute)) {
            printError("Cannot open file " + absolute);
            printError(absolute + ": " + *reason);
            printError("nothing was written");
            return false;
        }
        rows.push_back({platform::fileNamePart(absolute), platform::directoryPart(absolute)});
    }
    // Files of one name from several folders follow their folders, so that
    // the order the FILEs came in (a find's, the disk's) never changes the cabinet.
    std::sort(rows.begin(), rows.end(), [](const cabinet::FileRow &a, const cabinet::FileRow &b) {
        const int byName = platform::compareWordSort(a.caption, b.caption);
        return byName != 0 ? byName < 0 : a.path < b.path;
    });
    return true;
}

int obtainPassPhrase(const std::optional<std::string> &passFile, std::string &passPhrase)
{
    if (passFile)
        return readPassFile(*passFile, passPhrase) ? 0 : 1;
    if (platform::stdinIsTerminal()) {
        if (platform::readHiddenLine("Pass Phrase: ", passPhrase, kMaxLineBytes))
            return 0;
        say(stderr, "sarnith-cli: no pass phrase given\n");
        return 1;
    }
    say(stderr, "sarnith-cli: give the pass phrase with --pass-file PATH "
                "(or run on a terminal to be asked for it)\n");
    return 2;
}

void printReason(const std::exception &error)
{
    if (auto *io = dynamic_cast<const platform::IoError *>(&error))
        say(stderr, "sarnith-cli: %s: %s (%s)\n", io->path().c_str(), io->what(),
            sarnith::platform::errnoText(io->code()).c_str());
    else
        say(stderr, "sarnith-cli: %s\n", error.what());
}

void printCryptError(bool encrypting, const std::string &file, const std::exception &error)
{
    say(stderr,
        "An error occured while trying to %s %s.  Please check that all parameters are correct and try "
        "again.\n",
        encrypting ? "Encrypt" : "Decrypt", file.c_str());
    printReason(error);
}

} // namespace sarnith::cli
