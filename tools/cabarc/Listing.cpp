// The cabinet lister's output, apart from its main() so that the fuzz
// target prints exactly what the program prints.

#include "Listing.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cstring>

namespace sarnith::cabarc {

using namespace sarnith::cabinet;

namespace {

// Counts characters where a printf width would count bytes, so names with accented letters still
// line up: a name of 4 characters in 5 bytes gets 5 spaces at width 9. Text as wide as the column
// or wider comes back unchanged, which also keeps the unsigned subtraction from wrapping.
std::string padRight(const std::string &text, std::size_t width)
{
    std::size_t w = sarnith::platform::utf8Length(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

// Each attribute has a fixed place and a dash when absent, so a read-only file with the archive
// bit gives "r--a-".
std::string attributeLetters(const CabinetEntry &e)
{
    std::string s = "-----";
    if (e.has(sarnith::platform::kAttrReadOnly))
        s[0] = 'r';
    if (e.has(sarnith::platform::kAttrHidden))
        s[1] = 'h';
    if (e.has(sarnith::platform::kAttrSystem))
        s[2] = 's';
    if (e.has(sarnith::platform::kAttrArchive))
        s[3] = 'a';
    if (e.has(sarnith::platform::kAttrExecute))
        s[4] = 'x';
    return s;
}

// Names the compression methods in the order the folders first use them: folders using X, Y and X
// give "3 folder(s) (X, Y)". Without folders the parentheses are left out.
std::string folderSummary(const CabinetReader &reader)
{
    std::string methods;
    for (const auto &f : reader.folders())
        if (methods.find(f.compression) == std::string::npos)
            methods += (methods.empty() ? "" : ", ") + f.compression;
    std::string text = std::to_string(reader.folders().size()) + " folder(s)";
    return methods.empty() ? text : text + " (" + methods + ")";
}

} // namespace

// Tries the whole file as a cabinet first and searches for an appended one only on NotACabinet.
// Any other fault is rethrown, so a cabinet that was recognised but could not be read keeps its
// own error. What openAppended throws goes straight to the caller.
CabinetReader openListed(const std::string &name)
{
    try {
        return CabinetReader::open(name);
    } catch (const CabinetError &e) {
        // A self-extracting program holds its cabinet after the program.
        if (e.code() != CabinetFault::NotACabinet)
            throw;
        return CabinetReader::openAppended(name);
    }
}

void printListing(std::FILE *out, const std::string &name, const CabinetReader &reader)
{
    const auto &entries = reader.entries();
    std::fprintf(out, "Listing of cabinet file '%s' (size %u):\n", printableName(name).c_str(), reader.length());
    if (reader.offset() > 0)
        std::fprintf(out, "   the cabinet begins at byte %llu of the file\n",
                     static_cast<unsigned long long>(reader.offset()));
    std::fprintf(out, "   %zu file(s), %s, set ID %u, cabinet #%u\n", entries.size(), folderSummary(reader).c_str(),
                 reader.setId(), reader.setIndex());
    if (!reader.previousCabinet().empty())
        std::fprintf(out, "   continues from '%s'\n", printableName(reader.previousCabinet()).c_str());
    if (!reader.nextCabinet().empty())
        std::fprintf(out, "   continues in '%s'\n", printableName(reader.nextCabinet()).c_str());
    std::fprintf(out, "\n");

    // Very long names run past their column rather than widening every row.
    std::size_t nameWidth = std::strlen("File name");
    // The width stays between 9, the length of the heading, and 40: longest names of 4, 25 and 60
    // characters give 9, 25 and 40.
    for (const auto &e : entries)
        nameWidth = std::max(nameWidth, std::min<std::size_t>(sarnith::platform::utf8Length(e.name), 40));

    std::fprintf(out, "   %s  %10s  %-10s  %-8s  %s\n", padRight("File name", nameWidth).c_str(), "Size", "Date",
                 "Time", "Attrs");
    // The dashes repeat the widths in the heading and row formats (10, 10, 8 and 5, two spaces
    // apart), so a change to one needs the same change in the others.
    std::string rule = std::string(nameWidth, '-') + "  ----------  ----------  --------  -----";
    std::fprintf(out, "   %s\n", rule.c_str());
    // Wider than the 32-bit size of one entry, because a sum can pass that range: two files of
    // 3,000,000,000 bytes make 6,000,000,000.
    unsigned long long total = 0;
    for (const auto &e : entries) {
        std::fprintf(out, "   %s  %10u  %04d-%02d-%02d  %02d:%02d:%02d  %s\n",
                     padRight(printableName(e.name), nameWidth).c_str(), e.size, e.year, e.month, e.day, e.hour,
                     e.minute, e.second, attributeLetters(e).c_str());
        total += e.size;
    }
    std::fprintf(out, "   %s\n", rule.c_str());
    std::fprintf(out, "   %s  %10llu  bytes in %zu file(s)\n", padRight("Total", nameWidth).c_str(), total,
                 entries.size());
    // Bytes ahead of the cabinet belong to the program and are not counted as present: a 1000-byte
    // file whose cabinet starts at 400 and claims 900 bytes reports 600 of 900.
    if (reader.truncated())
        std::fprintf(out,
                     "\n   Warning: the cabinet is truncated (%llu of %u bytes present); "
                     "its files cannot all be extracted.\n",
                     static_cast<unsigned long long>(reader.fileSize() - reader.offset()), reader.length());
}

} // namespace sarnith::cabarc
