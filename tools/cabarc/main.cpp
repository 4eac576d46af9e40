// cabarc: lists the files of a cabinet. `cabarc l CABINET` prints a header
// naming the cabinet, then one line per file with its size, date, time and
// attributes. A cabinet appended to a program (a self-extracting .exe) is
// found and listed too. A name in double quotes ("my files.cab") is taken
// without them. Exit status: 0 listed, 1 not a readable cabinet,
// 2 bad arguments.

#include "cabinet/CabinetReader.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

using namespace sarnith::cabinet;

namespace {

const char kUsage[] =
    "Usage: cabarc l CABINET\n"
    "\n"
    "Commands:\n"
    "  l   list the files of CABINET with their sizes, dates, times and attributes\n"
    "\n"
    "Attributes: r read-only, h hidden, s system, a archive, x executable.\n";

std::string padRight(const std::string &text, std::size_t width)
{
    std::size_t w = sarnith::utf8Length(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

std::string attributeLetters(const CabinetEntry &e)
{
    std::string s = "-----";
    if (e.has(sarnith::kAttrReadOnly))
        s[0] = 'r';
    if (e.has(sarnith::kAttrHidden))
        s[1] = 'h';
    if (e.has(sarnith::kAttrSystem))
        s[2] = 's';
    if (e.has(sarnith::kAttrArchive))
        s[3] = 'a';
    if (e.has(sarnith::kAttrExecute))
        s[4] = 'x';
    return s;
}

std::string folderSummary(const CabinetReader &reader)
{
    std::string methods;
    for (const auto &f : reader.folders())
        if (methods.find(f.compression) == std::string::npos)
            methods += (methods.empty() ? "" : ", ") + f.compression;
    std::string text = std::to_string(reader.folders().size()) + " folder(s)";
    return methods.empty() ? text : text + " (" + methods + ")";
}

void list(const std::string &name, const CabinetReader &reader)
{
    const auto &entries = reader.entries();
    std::printf("Listing of cabinet file '%s' (size %u):\n", printableName(name).c_str(), reader.length());
    if (reader.offset() > 0)
        std::printf("   the cabinet begins at byte %llu of the file\n",
                    static_cast<unsigned long long>(reader.offset()));
    std::printf("   %zu file(s), %s, set ID %u, cabinet #%u\n", entries.size(),
                folderSummary(reader).c_str(), reader.setId(), reader.setIndex());
    if (!reader.previousCabinet().empty())
        std::printf("   continues from '%s'\n", printableName(reader.previousCabinet()).c_str());
    if (!reader.nextCabinet().empty())
        std::printf("   continues in '%s'\n", printableName(reader.nextCabinet()).c_str());
    std::printf("\n");

    // Very long names run past their column rather than widening every row.
    std::size_t nameWidth = std::strlen("File name");
    for (const auto &e : entries)
        nameWidth = std::max(nameWidth, std::min<std::size_t>(sarnith::utf8Length(e.name), 40));

    std::printf("   %s  %10s  %-10s  %-8s  %s\n", padRight("File name", nameWidth).c_str(), "Size", "Date",
                "Time", "Attrs");
    std::string rule = std::string(nameWidth, '-') + "  ----------  ----------  --------  -----";
    std::printf("   %s\n", rule.c_str());
    unsigned long long total = 0;
    for (const auto &e : entries) {
        std::printf("   %s  %10u  %04d-%02d-%02d  %02d:%02d:%02d  %s\n",
                    padRight(printableName(e.name), nameWidth).c_str(), e.size, e.year, e.month, e.day,
                    e.hour, e.minute, e.second, attributeLetters(e).c_str());
        total += e.size;
    }
    std::printf("   %s\n", rule.c_str());
    std::printf("   %s  %10llu  bytes in %zu file(s)\n", padRight("Total", nameWidth).c_str(), total,
                entries.size());
    if (reader.truncated())
        std::printf("\n   Warning: the cabinet is truncated (%llu of %u bytes present); "
                    "its files cannot all be extracted.\n",
                    static_cast<unsigned long long>(reader.fileSize() - reader.offset()), reader.length());
}

} // namespace

int main(int argc, char **argv)
{
    // A listing of 50,000 files in a few large writes, not one per 4 KiB.
    static char output[1 << 16];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
    if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3 || (std::strcmp(argv[1], "l") != 0 && std::strcmp(argv[1], "L") != 0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string name = argv[2];
    // A name picked in a file dialog arrives in double quotes, as a command
    // interpreter would have been given it; with no interpreter in between,
    // the quotes are dropped here, unless a file is really called that.
    struct stat st;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"' && ::stat(name.c_str(), &st) != 0)
        name = name.substr(1, name.size() - 2);
    try {
        CabinetReader reader = [&] {
            try {
                return CabinetReader::open(name);
            } catch (const CabinetError &e) {
                // A self-extracting program holds its cabinet after the program.
                if (e.code() != CabinetFault::NotACabinet)
                    throw;
                return CabinetReader::openAppended(name);
            }
        }();
        list(name, reader);
        std::fflush(stdout);
        if (reader.truncated()) {
            std::fprintf(stderr, "cabarc: %s: the cabinet is truncated; its files cannot all be extracted\n",
                         printableName(name).c_str());
            return 1;
        }
        return 0;
    } catch (const CabinetError &e) {
        std::fprintf(stderr, "cabarc: %s\n", printableName(e.what()).c_str());
        return 1;
    }
}
