#include "support/CabinetTestSupport.h"

#include "cabinet/CabinetReader.h"

#include "platform/File.h"
#include "platform/Utf8.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace sarnith::test {

using namespace sarnith::cabinet;

std::string textBytes(std::size_t size, unsigned seed)
{
    static const char *const words[] = {"cabinet ", "folder ", "block ", "the ", "of ",   "deflate ", "window ",
                                        "setup ",   "file ",   "name\n", "and ", "data ", "32768 ",   "MSZIP "};
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size)
        text += words[random() % (sizeof words / sizeof *words)];
    text.resize(size);
    return text;
}

std::string noiseBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// 66 letters of a, b, c, d in which no three-letter run repeats: deflate
// finds no match, yet the skewed letters are worth a dynamic Huffman block.
std::string withoutMatches()
{
    std::string sequence;
    std::vector<bool> seen(64);
    sequence = "aa";
    for (;;) {
        bool extended = false;
        for (char c : {'d', 'c', 'b', 'a'}) {
            int index = (sequence[sequence.size() - 2] - 'a') * 16 + (sequence.back() - 'a') * 4 + (c - 'a');
            if (!seen[index]) {
                seen[index] = true;
                sequence += c;
                extended = true;
                break;
            }
        }
        if (!extended)
            return sequence;
    }
}

void setLocalTime(const std::string &path, int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    struct utimbuf times;
    times.actime = times.modtime = std::mktime(&local);
    ::utime(path.c_str(), &times);
}

FileRow rowFor(const std::string &fullPath)
{
    return FileRow{platform::fileNamePart(fullPath), platform::directoryPart(fullPath)};
}

std::vector<std::string> RecordingReporter::boxes() const
{
    std::vector<std::string> shown;
    for (const auto &call : calls)
        if (call.rfind("error:", 0) == 0 || call.rfind("message:", 0) == 0)
            shown.push_back(call);
    return shown;
}

namespace {

struct Listed {
    std::string name;
    std::string size;
    std::string time; // "YYYY-MM-DD HH:MM:SS"
    std::string attributes;
};

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

std::string trim(const std::string &text)
{
    auto begin = text.find_first_not_of(' ');
    auto end = text.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// " size | dd.mm.yyyy hh:mm:ss | name"
std::vector<Listed> cabextractListing(const std::string &output)
{
    std::vector<Listed> listed;
    bool inTable = false;
    for (const auto &line : lines(output)) {
        if (line.rfind("-----------+", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable)
            continue;
        if (line.empty())
            break;
        auto bar1 = line.find(" | ");
        auto bar2 = line.find(" | ", bar1 + 3);
        std::string when = line.substr(bar1 + 3, bar2 - bar1 - 3);
        std::string time = when.substr(6, 4) + "-" + when.substr(3, 2) + "-" + when.substr(0, 2) + when.substr(10);
        listed.push_back({line.substr(bar2 + 3), trim(line.substr(0, bar1)), time, ""});
    }
    return listed;
}

// "name size yyyy-mm-dd hh:mm:ss 0xAA"
std::vector<Listed> gcabListing(const std::string &output)
{
    std::vector<Listed> listed;
    for (const auto &line : lines(output)) {
        std::vector<std::string> words;
        std::istringstream in(line);
        std::string word;
        while (in >> word)
            words.push_back(word);
        if (words.size() < 5)
            continue;
        auto n = words.size();
        // The name is everything before the last four fields.
        std::size_t nameEnd = line.size();
        for (int i = 0; i < 4; ++i)
            nameEnd = line.rfind(' ', nameEnd - 1);
        listed.push_back({line.substr(0, nameEnd), words[n - 4], words[n - 3] + " " + words[n - 2], words[n - 1]});
    }
    return listed;
}

// 7zz l -slt: "Path = ...", "Size = ...", "Modified = ...", "Attributes = ..." per file.
std::vector<Listed> sevenZipListing(const std::string &output)
{
    std::vector<Listed> listed;
    bool inFiles = false;
    for (const auto &line : lines(output)) {
        if (line == "----------") {
            inFiles = true;
            continue;
        }
        if (!inFiles)
            continue;
        auto value = [&line](const char *key) { return line.substr(std::string(key).size()); };
        if (line.rfind("Path = ", 0) == 0)
            listed.push_back({value("Path = "), "", "", ""});
        else if (listed.empty())
            continue;
        else if (line.rfind("Size = ", 0) == 0)
            listed.back().size = value("Size = ");
        else if (line.rfind("Modified = ", 0) == 0)
            listed.back().time = value("Modified = ");
        else if (line.rfind("Attributes = ", 0) == 0)
            listed.back().attributes = value("Attributes = ");
    }
    return listed;
}

// Our own reader, over libmspack, listed the way gcab lists (attributes in hex).
std::vector<Listed> ourListing(const CabinetReader &reader)
{
    std::vector<Listed> result;
    for (const auto &e : reader.entries()) {
        char time[32], attributes[16];
        std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", e.year, e.month, e.day, e.hour, e.minute,
                      e.second);
        std::snprintf(attributes, sizeof attributes, "0x%02X", e.attributes);
        result.push_back({e.name, std::to_string(e.size), time, attributes});
    }
    return result;
}

std::string expectedTime(const std::string &path)
{
    struct stat st;
    ::stat(path.c_str(), &st);
    std::time_t t = st.st_mtime;
    std::tm local{};
    ::localtime_r(&t, &local);
    local.tm_sec -= local.tm_sec % 2; // DOS times keep two-second steps
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

unsigned expectedAttributes(const ExpectedFile &file)
{
    struct stat st;
    ::stat(file.sourcePath.c_str(), &st);
    unsigned attributes = 0x20;
    if (!(st.st_mode & S_IWUSR))
        attributes |= 0x01;
    if (file.name[0] == '.')
        attributes |= 0x02;
    // Names beyond ASCII are flagged as UTF-8 when they are UTF-8.
    for (unsigned char c : file.name)
        if (c >= 0x80 && sarnith::platform::isValidUtf8(file.name))
            attributes |= 0x80;
    return attributes;
}

std::string sevenZipAttributes(unsigned attributes)
{
    std::string text;
    if (attributes & 0x01)
        text += 'R';
    if (attributes & 0x02)
        text += 'H';
    text += 'A';
    return text;
}

std::string compareListing(const char *tool, const std::vector<Listed> &listed,
                           const std::vector<ExpectedFile> &expected, bool gcabAttributes, bool sevenZipAttrs)
{
    std::ostringstream problems;
    if (listed.size() != expected.size()) {
        problems << tool << " lists " << listed.size() << " files, expected " << expected.size() << "\n";
        return problems.str();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto &e = expected[i];
        const auto &l = listed[i];
        std::string size = std::to_string(fs::file_size(e.sourcePath));
        std::string time = expectedTime(e.sourcePath);
        if (l.name != e.name)
            problems << tool << " #" << i << ": name '" << l.name << "', expected '" << e.name << "'\n";
        if (l.size != size)
            problems << tool << " " << e.name << ": size " << l.size << ", expected " << size << "\n";
        if (l.time != time)
            problems << tool << " " << e.name << ": time " << l.time << ", expected " << time << "\n";
        unsigned attributes = expectedAttributes(e);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%02X", attributes);
        if (gcabAttributes && l.attributes != hex)
            problems << tool << " " << e.name << ": attributes " << l.attributes << ", expected " << hex << "\n";
        if (sevenZipAttrs && l.attributes != sevenZipAttributes(attributes))
            problems << tool << " " << e.name << ": attributes " << l.attributes << ", expected "
                     << sevenZipAttributes(attributes) << "\n";
    }
    return problems.str();
}

std::string compareExtracted(const char *tool, const std::string &dir, const std::vector<ExpectedFile> &expected)
{
    // With duplicate names the later file overwrites the earlier one.
    std::map<std::string, std::string> wanted;
    for (const auto &e : expected)
        wanted[e.name] = e.sourcePath;
    std::ostringstream problems;
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator(dir))
        found.insert(entry.path().filename().string());
    for (const auto &[name, source] : wanted) {
        if (!found.count(name)) {
            problems << tool << " did not extract " << name << "\n";
            continue;
        }
        if (readFile(dir + "/" + name) != readFile(source))
            problems << tool << " extracted different bytes for " << name << "\n";
    }
    if (found.size() != wanted.size())
        problems << tool << " extracted " << found.size() << " files, expected " << wanted.size() << "\n";
    return problems.str();
}

} // namespace

std::string readBackByAll(const std::string &cabinetPath, const std::vector<ExpectedFile> &expected)
{
    std::string problems;
    const std::string cab = shellQuote(cabinetPath);

    auto cabextractList = runCommand("cabextract -l " + cab);
    if (cabextractList.status != 0)
        problems += "cabextract -l failed:\n" + cabextractList.output();
    else
        problems += compareListing("cabextract", cabextractListing(cabextractList.output()), expected, false, false);
    auto cabextractTest = runCommand("cabextract -t " + cab);
    if (cabextractTest.status != 0)
        problems += "cabextract -t (checksums) failed:\n" + cabextractTest.output();

    // gcab refuses any cabinet that holds one name twice; it must say so.
    std::set<std::string> names;
    for (const auto &e : expected)
        names.insert(e.name);
    const bool gcabReads = names.size() == expected.size();
    auto gcabList = runCommand("gcab -l " + cab);
    if (!gcabReads) {
        if (gcabList.status == 0 || gcabList.output().find("has already been added") == std::string::npos)
            problems += "gcab did not refuse the duplicate names:\n" + gcabList.output();
    } else if (gcabList.status != 0)
        problems += "gcab -l failed:\n" + gcabList.output();
    else
        problems += compareListing("gcab", gcabListing(gcabList.output()), expected, true, false);

    auto sevenList = runCommand("7zz l -slt " + cab);
    if (sevenList.status != 0)
        problems += "7zz l failed:\n" + sevenList.output();
    else
        problems += compareListing("7zz", sevenZipListing(sevenList.output()), expected, false, true);
    auto sevenTest = runCommand("7zz t " + cab);
    if (sevenTest.status != 0)
        problems += "7zz t failed:\n" + sevenTest.output();

    ScratchDir out;
    const std::string d1 = out / "cabextract", d2 = out / "gcab", d3 = out / "7zz", d4 = out / "ours";
    fs::create_directory(d1);
    fs::create_directory(d2);
    fs::create_directory(d3);
    fs::create_directory(d4);
    try {
        auto reader = CabinetReader::open(cabinetPath);
        problems += compareListing("CabinetReader", ourListing(reader), expected, true, false);
        for (std::size_t i = 0; i < reader.entries().size(); ++i)
            reader.extract(i, d4 + "/" + reader.entries()[i].name);
        problems += compareExtracted("CabinetReader", d4, expected);
    } catch (const CabinetError &e) {
        problems += std::string("CabinetReader failed: ") + e.what() + "\n";
    }
    auto r1 = runCommand("cabextract -q -d " + shellQuote(d1) + " " + cab);
    if (r1.status != 0)
        problems += "cabextract -d failed:\n" + r1.output();
    problems += compareExtracted("cabextract", d1, expected);
    if (gcabReads) {
        auto r2 = runCommand("gcab -x -C " + shellQuote(d2) + " " + cab);
        if (r2.status != 0)
            problems += "gcab -x failed:\n" + r2.output();
        problems += compareExtracted("gcab", d2, expected);
    }
    auto r3 = runCommand("7zz x -y -aoa -o" + shellQuote(d3) + " " + cab);
    if (r3.status != 0)
        problems += "7zz x failed:\n" + r3.output();
    problems += compareExtracted("7zz", d3, expected);
    return problems;
}

cabinet::CCAB cabinetSettingsFor(const std::string &path, cabinet::ULONG maxSize, cabinet::ULONG folderThreshold)
{
    cabinet::CCAB ccab;
    ccab.cb = maxSize;
    ccab.cbFolderThresh = folderThreshold;
    ccab.iCab = 1;
    ccab.setID = 12345;
    std::strcpy(ccab.szCab, platform::fileNamePart(path).c_str());
    std::strcpy(ccab.szCabPath, platform::directoryPart(path).c_str());
    return ccab;
}

} // namespace sarnith::test
