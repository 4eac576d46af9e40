#include "CliSupport.h"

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

namespace {

constexpr std::size_t kMaxLineBytes = 4096;

// The first line of the file, without its line end; wiped by the caller.
bool readPassFile(const std::string &path, std::string &passPhrase)
{
    char buffer[kMaxLineBytes];
    std::size_t got = 0;
    bool ok = true;
    try {
        sarnith::File file = sarnith::File::openExisting(path, sarnith::File::Access::Read);
        got = file.read(buffer, sizeof buffer);
    } catch (const sarnith::EInOutError &e) {
        std::fprintf(stderr, "sarnith-cli: cannot read the pass phrase file %s: %s\n", path.c_str(), e.what());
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
    sarnith::secureZero(buffer, sizeof buffer);
    return ok;
}

} // namespace

void CliReporter::showError(const std::string &text)
{
    std::fprintf(stderr, "sarnith-cli: %s\n", text.c_str());
}

void CliReporter::showMessage(const std::string &text)
{
    std::fprintf(stderr, "sarnith-cli: %s\n", text.c_str());
}

void CliReporter::fileNotStored(const std::string &fullPath, int fciError)
{
    std::fprintf(stderr, "sarnith-cli: %s: not stored: %s\n", fullPath.c_str(),
                 sarnith::cabinet::fciErrorText(fciError).c_str());
}

bool fileListRows(const std::vector<std::string> &files, std::vector<sarnith::cabinet::FileRow> &rows)
{
    using namespace sarnith;
    for (const std::string &file : files) {
        std::error_code error;
        std::string absolute = std::filesystem::absolute(file, error).string();
        if (error)
            absolute = file;
        try {
            File::openExisting(absolute, File::Access::Read).close();
        } catch (const EInOutError &) {
            std::fprintf(stderr, "sarnith-cli: Cannot open file %s\n", absolute.c_str());
            return false;
        }
        rows.push_back({fileNamePart(absolute), directoryPart(absolute)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const cabinet::FileRow &a, const cabinet::FileRow &b) {
        return wordSortLess(a.caption, b.caption);
    });
    return true;
}

int obtainPassPhrase(const std::optional<std::string> &passFile, std::string &passPhrase)
{
    if (passFile)
        return readPassFile(*passFile, passPhrase) ? 0 : 1;
    if (sarnith::stdinIsTerminal()) {
        if (sarnith::readHiddenLine("Pass Phrase: ", passPhrase, kMaxLineBytes))
            return 0;
        std::fprintf(stderr, "sarnith-cli: no pass phrase given\n");
        return 1;
    }
    std::fprintf(stderr, "sarnith-cli: give the pass phrase with --pass-file PATH "
                         "(or run on a terminal to be asked for it)\n");
    return 2;
}

void printReason(const std::exception &error)
{
    if (auto *io = dynamic_cast<const sarnith::EInOutError *>(&error))
        std::fprintf(stderr, "sarnith-cli: %s: %s (%s)\n", io->Path().c_str(), io->what(),
                     std::strerror(io->ErrorCode()));
    else
        std::fprintf(stderr, "sarnith-cli: %s\n", error.what());
}

void printCryptError(bool encrypting, const std::string &file, const std::exception &error)
{
    std::fprintf(stderr,
                 "An error occured while trying to %s %s.  Please check that all parameters are correct and try "
                 "again.\n",
                 encrypting ? "Encrypt" : "Decrypt", file.c_str());
    printReason(error);
}
