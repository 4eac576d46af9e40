#include "package/ProfileStrings.h"

#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/ReplacingFile.h"
#include "platform/TextLines.h"

#include <cerrno>
#include <strings.h>

namespace sarnith::package {

namespace {

std::string_view trimmed(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The section a header line names, or nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trimmed(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    return trimmed(line.substr(0, line.find(']')));
}

// The key a key line names, or nothing.
std::optional<std::string_view> keyName(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return trimmed(line.substr(0, equals));
}

std::vector<std::string> readLines(const std::string &path)
{
    std::string text;
    try {
        platform::File file = platform::File::openExisting(path, platform::File::Access::Read);
        text.resize(file.size());
        text.resize(file.read(text.data(), text.size()));
    } catch (const platform::IoError &e) {
        if (e.code() != ENOENT)
            throw;
    }
    return platform::splitLines(text);
}

} // namespace

void writeProfileString(const std::string &path, std::string_view section, std::string_view key, std::string_view value)
{
    try {
        std::vector<std::string> lines = readLines(path);
        std::string keyLine = std::string(key) + "=" + std::string(value);

        // Where the key goes: its own line, or after the last line of the section.
        bool inSection = false, found = false;
        std::size_t insertAt = lines.size();
        bool sectionSeen = false;
        for (std::size_t i = 0; i < lines.size() && !found; ++i) {
            if (auto name = sectionName(lines[i])) {
                if (inSection)
                    break;
                inSection = sameName(*name, section);
                if (inSection) {
                    sectionSeen = true;
                    insertAt = i + 1;
                }
            } else if (inSection && !trimmed(lines[i]).empty()) {
                insertAt = i + 1;
                auto name = keyName(lines[i]);
                if (name && sameName(*name, key)) {
                    lines[i] = std::move(keyLine);
                    found = true;
                }
            }
        }
        if (!found && sectionSeen) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(keyLine));
        } else if (!found) {
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(std::move(keyLine));
        }

        platform::ReplacingFile file(path);
        file.write(platform::crLfText(lines));
        file.commit();
    } catch (const platform::IoError &e) {
        throw platform::IoError(e.code(), path, "Unable to write to " + path);
    }
}

} // namespace sarnith::package
