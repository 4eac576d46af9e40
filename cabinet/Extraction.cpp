#include "cabinet/Extraction.h"

#include "cabinet/ExtractionWriters.h"
#include "platform/ExecutePermission.h"
#include "platform/NameRules.h"

#include <cerrno>
#include <cstring>
#include <map>

namespace sarnith::cabinet {

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringAsciiCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

} // namespace

bool isProgramHead(std::span<const std::uint8_t> head)
{
    static constexpr std::uint8_t kElf[] = {0x7F, 'E', 'L', 'F'};
    const auto begins = [&](const std::uint8_t *magic, std::size_t size) {
        return head.size() >= size && std::memcmp(head.data(), magic, size) == 0;
    };
    static constexpr std::uint8_t kScript[] = {'#', '!'};
    return begins(kElf, sizeof kElf) || begins(kScript, sizeof kScript);
}

int keepProgramExecutable(int fd)
{
    std::uint8_t head[4];
    const long got = platform::readFileHead(fd, head, sizeof head);
    if (got < 0)
        return errno;
    if (!isProgramHead(std::span<const std::uint8_t>(head, static_cast<std::size_t>(got))))
        return 0;
    return platform::addExecutePermission(fd);
}

std::string safeEntryName(const std::string &stored)
{
    const std::size_t cut = stored.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
    if (name == "." || name == "..")
        return {};
    return name;
}

bool dropsDirectories(const std::string &stored)
{
    const std::size_t cut = stored.find_last_of("/\\");
    if (cut == std::string::npos)
        return false;
    const std::string directories = stored.substr(0, cut + 1);
    if (directories[0] == '/' || directories[0] == '\\')
        return true;
    // Only "." components lead nowhere but here.
    std::size_t start = 0;
    while (start < directories.size()) {
        const std::size_t end = directories.find_first_of("/\\", start);
        if (end - start > 1 || (end - start == 1 && directories[start] != '.'))
            return true;
        start = end + 1;
    }
    return false;
}

std::size_t extractInto(const CabinetReader &reader, const std::string &directory, ExtractionReporter &reporter,
                        const ExtractionOptions &options)
{
    const std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    std::size_t failures = 0;
    ExtractionWriters writers(reader, reporter, options);
    // The names written so far under the key this system compares them by:
    // where case does not count, "A.txt" after "a.txt" would overwrite it.
    std::map<std::string, std::string> written;
    // Entry by entry: the reader's list of entries is never made.
    const std::size_t count = reader.entryCount();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string stored(reader.entryName(i));
        std::string name = safeEntryName(stored);
        if (name.empty()) {
            writers.skipped(i);
            ++failures;
            continue;
        }
        if (const std::string fault = platform::nameFault(name); !fault.empty()) {
            writers.refused(i, fault);
            ++failures;
            continue;
        }
        const auto [earlier, first] = written.emplace(platform::nameKey(name), name);
        if (!first && earlier->second != name) {
            writers.refused(i, "this system takes it for the same file as \"" + earlier->second
                                   + "\", which differs only in case");
            ++failures;
            continue;
        }
        // The same name again replaces the file before, so that one is written first.
        if (!first)
            writers.settle();
        if (dropsDirectories(stored))
            writers.flattened(i, name);
        std::string target = prefix + name;
        writers.write(i, std::move(target), std::move(name));
    }
    return failures + writers.finish();
}

std::optional<std::size_t> findEntry(const CabinetReader &reader, const std::string &name)
{
    const auto &entries = reader.entries();
    std::optional<std::size_t> caseless;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name)
            return i;
        if (!caseless && equalIgnoringAsciiCase(entries[i].name, name))
            caseless = i;
    }
    return caseless;
}

void extractEntry(const CabinetReader &reader, const std::string &name, const std::string &target)
{
    const std::optional<std::size_t> index = findEntry(reader, name);
    if (!index)
        throw CabinetError(CabinetFault::BadArgument, reader.path(),
                           "the cabinet holds no file " + printableName(name));
    reader.extract(*index, target);
}

} // namespace sarnith::cabinet
