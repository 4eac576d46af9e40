#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sarnith::package {

// One line of a setup script's section: "key = field, field, ..." or, without
// "=", just the fields. Quotes are gone from the fields, blanks around "=" and
// "," too; blanks inside a field stay ("my file.txt").
struct InstallScriptLine {
    std::string key;                 // "" for a line without "="
    std::vector<std::string> fields; // at least one, possibly ""
    std::size_t number = 0;          // 1-based line number, for messages

    // The first field, or "".
    const std::string &value() const;
    // Field `index`, or "" when the line has fewer.
    std::string field(std::size_t index) const;
};

struct InstallScriptSection {
    std::string name; // as first written
    std::vector<InstallScriptLine> lines;
    // The lines of each key, by the key in lower case.
    std::unordered_map<std::string, std::vector<std::size_t>> keys;
};

// A setup script read the way the setup engine reads one: section and key
// names without regard to case, ";" comments outside quotes, quoted strings
// with "" for a quote, a repeated section adding to the first. The text ends
// at the first zero byte, so the padding that decryption leaves adds nothing.
// Reading takes time in proportion to the text; a section or a key is then
// found at once, however many the script holds.
class InstallScript {
public:
    static InstallScript parse(std::string_view text);

    // The section called `name` (any case), or nullptr.
    const InstallScriptSection *section(std::string_view name) const;
    // The lines of section `section` whose key is `key` (any case).
    std::vector<const InstallScriptLine *> lines(std::string_view section, std::string_view key) const;

private:
    std::vector<InstallScriptSection> FSections;
    std::unordered_map<std::string, std::size_t> FIndex; // by the name in lower case
};

// `name` with its ASCII letters in lower case: how names are compared.
std::string lowerCaseName(std::string_view name);

// ASCII case-insensitive equality: the script's names and the cabinet's.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// True for a name that stays in its directory: no "/" or "\\", not "", "." or
// "..". Every file name that a package gives for a file to be written must be so.
bool isBareFileName(std::string_view name);

} // namespace sarnith::package
