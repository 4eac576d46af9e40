#include "package/InstallScript.h"

#include <cctype>

namespace sarnith::package {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The position of the first `c` outside quotes, or npos.
std::size_t findUnquoted(std::string_view text, char c)
{
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == c && !quoted)
            return i;
    }
    return std::string_view::npos;
}

// A field without its blanks and quotes: "a ""b"" c" reads a "b" c.
std::string unquoted(std::string_view field)
{
    field = trimmed(field);
    std::string result;
    bool quoted = false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '"') {
            result += field[i];
        } else if (quoted && i + 1 < field.size() && field[i + 1] == '"') {
            result += '"';
            ++i;
        } else {
            quoted = !quoted;
        }
    }
    return result;
}

std::vector<std::string> splitFields(std::string_view text)
{
    std::vector<std::string> fields;
    for (;;) {
        std::size_t comma = findUnquoted(text, ',');
        fields.push_back(unquoted(text.substr(0, comma)));
        if (comma == std::string_view::npos)
            return fields;
        text.remove_prefix(comma + 1);
    }
}

} // namespace

const std::string &InstallScriptLine::value() const
{
    static const std::string empty;
    return fields.empty() ? empty : fields.front();
}

std::string InstallScriptLine::field(std::size_t index) const
{
    return index < fields.size() ? fields[index] : std::string();
}

std::string lowerCaseName(std::string_view name)
{
    std::string lower(name);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isBareFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

InstallScript InstallScript::parse(std::string_view text)
{
    if (std::size_t zero = text.find('\0'); zero != std::string_view::npos)
        text = text.substr(0, zero);

    InstallScript script;
    InstallScriptSection *current = nullptr;
    std::size_t number = 0;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos)
            text = {};
        else
            text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
        ++number;

        line = trimmed(line.substr(0, findUnquoted(line, ';')));
        if (line.empty())
            continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            std::string name(trimmed(line.substr(1, close == std::string_view::npos ? close : close - 1)));
            auto [at, added] = script.FIndex.try_emplace(lowerCaseName(name), script.FSections.size());
            if (added)
                script.FSections.push_back(InstallScriptSection{name, {}, {}});
            current = &script.FSections[at->second];
            continue;
        }
        if (!current)
            continue; // lines before the first section belong to none
        InstallScriptLine entry;
        entry.number = number;
        std::size_t equals = findUnquoted(line, '=');
        if (equals != std::string_view::npos) {
            entry.key = unquoted(line.substr(0, equals));
            line.remove_prefix(equals + 1);
        }
        entry.fields = splitFields(line);
        current->keys[lowerCaseName(entry.key)].push_back(current->lines.size());
        current->lines.push_back(std::move(entry));
    }
    return script;
}

const InstallScriptSection *InstallScript::section(std::string_view name) const
{
    auto found = FIndex.find(lowerCaseName(name));
    return found == FIndex.end() ? nullptr : &FSections[found->second];
}

std::vector<const InstallScriptLine *> InstallScript::lines(std::string_view section, std::string_view key) const
{
    std::vector<const InstallScriptLine *> found;
    if (const InstallScriptSection *s = this->section(section))
        if (auto lines = s->keys.find(lowerCaseName(key)); lines != s->keys.end())
            for (std::size_t index : lines->second)
                found.push_back(&s->lines[index]);
    return found;
}

} // namespace sarnith::package
