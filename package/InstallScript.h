#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::package {

class InstallScript;

// One line of a setup script's section: "key = field, field, ..." or, without
// "=", just the fields. Quotes are gone from the fields, blanks around "=" and
// "," too; blanks inside a field stay ("my file.txt"). A small view into its
// script, valid while the script lives.
class InstallScriptLine {
public:
    InstallScriptLine(const InstallScript &script, std::uint32_t index);

    std::size_t number = 0; // 1-based line number, for messages

    // "" for a line without "=".
    std::string_view key() const;
    bool hasKey() const;
    // At least one, possibly "".
    std::size_t fieldCount() const;
    // The first field, or "".
    std::string value() const;
    // Field `index`, or "" when the line has fewer.
    std::string field(std::size_t index) const;

private:
    const InstallScript *FScript;
    std::uint32_t FIndex;
};

// Lines of a script picked by a section or a key, in the order written:
// listed by their indices, or a run of lines one after another (a section
// written once), which needs no list.
class InstallScriptLines {
public:
    class iterator {
    public:
        using value_type = InstallScriptLine;
        using difference_type = std::ptrdiff_t;
        iterator(const InstallScript *script, const std::uint32_t *at) : FScript(script), FAt(at) {}
        iterator(const InstallScript *script, std::uint32_t line) : FScript(script), FLine(line) {}
        InstallScriptLine operator*() const { return InstallScriptLine(*FScript, FAt ? *FAt : FLine); }
        iterator &operator++()
        {
            if (FAt)
                ++FAt;
            else
                ++FLine;
            return *this;
        }
        bool operator==(const iterator &other) const { return FAt == other.FAt && FLine == other.FLine; }

    private:
        const InstallScript *FScript;
        const std::uint32_t *FAt = nullptr;
        std::uint32_t FLine = 0;
    };

    InstallScriptLines() = default;
    InstallScriptLines(const InstallScript *script, const std::uint32_t *begin, const std::uint32_t *end)
        : FScript(script), FBegin(begin), FEnd(end)
    {
    }
    // Lines `first` up to `end`.
    InstallScriptLines(const InstallScript *script, std::uint32_t first, std::uint32_t end)
        : FScript(script), FFirst(first), FLast(end)
    {
    }
    iterator begin() const { return FBegin ? iterator(FScript, FBegin) : iterator(FScript, FFirst); }
    iterator end() const { return FBegin ? iterator(FScript, FEnd) : iterator(FScript, FLast); }
    bool empty() const { return size() == 0; }
    std::size_t size() const { return FBegin ? static_cast<std::size_t>(FEnd - FBegin) : FLast - FFirst; }
    InstallScriptLine front() const { return InstallScriptLine(*FScript, FBegin ? *FBegin : FFirst); }

private:
    const InstallScript *FScript = nullptr;
    const std::uint32_t *FBegin = nullptr;
    const std::uint32_t *FEnd = nullptr;
    std::uint32_t FFirst = 0, FLast = 0; // the run, when FBegin is null
};

struct InstallScriptSection {
    std::string_view name; // as first written
    InstallScriptLines lines;

    // Where the name and the lines lie in the script's tables.
    std::uint32_t nameBegin = 0, nameEnd = 0; // in the names' text
    // In the lines by section when the section is written more than once,
    // else its own run of lines.
    std::uint32_t linesBegin = 0, linesEnd = 0;
    bool run = false;
    std::uint32_t keyedBegin = 0, keyedEnd = 0; // in the keyed lines
};

// A setup script read the way the setup engine reads one: section and key
// names without regard to case, ";" comments outside quotes, quoted strings
// with "" for a quote, a repeated section adding to the first. The text ends
// at the first zero byte, so the padding that decryption leaves adds nothing.
// Reading takes time in proportion to the text (and a sort of its keys); a
// section or a key is then found by a binary search, and the lines of a key
// are handed out without a copy, however often a script repeats one. What is
// kept is a copy of the fields' text and a few 32-bit numbers per line and
// field: a small multiple of the script's size, whatever its lines. A line's
// number is kept only where the lines before it skip some (blank lines,
// comments, headers), and the lines of a section written once as their run.
class InstallScript {
public:
    static InstallScript parse(std::string_view text);

    InstallScript() = default;
    InstallScript(InstallScript &&) noexcept;
    InstallScript &operator=(InstallScript &&) noexcept;
    InstallScript(const InstallScript &) = delete;
    InstallScript &operator=(const InstallScript &) = delete;

    // The section called `name` (any case), or nullptr.
    const InstallScriptSection *section(std::string_view name) const;
    // The lines of section `section` whose key is `key` (any case).
    InstallScriptLines lines(std::string_view section, std::string_view key) const;

private:
    friend class InstallScriptLine;
    friend struct ScriptFiller;
    std::string_view fieldText(std::uint32_t field) const;
    std::uint32_t firstField(std::uint32_t line) const;
    std::uint32_t endField(std::uint32_t line) const;
    bool keyed(std::uint32_t line) const;
    std::string_view keyOf(std::uint32_t line) const;
    std::string_view nameText(std::uint32_t header) const;
    void index(const std::vector<std::uint32_t> &headerOf);
    std::uint32_t lineNumber(std::uint32_t line) const;
    // Points the sections' views at this object's tables (after a move too).
    void link();

    static constexpr std::uint32_t kKeyed = 0x80000000u;

    std::string FText;                     // every field's text, one after another
    std::string FNames;                    // every "[name]" line's name, one after another
    std::vector<std::uint32_t> FNameEnds;  // during parsing: name i is FNames[end(i-1), end(i))
    std::vector<std::uint32_t> FFieldEnds; // field i is FText[end(i-1), end(i))
    std::vector<std::uint32_t> FLineFirst; // a line's first field, kKeyed when that is its key
    // Where the line numbers move on by more than the line indices: from line
    // index `first`, the number is the index + `skipped`.
    struct NumberStep {
        std::uint32_t first = 0, skipped = 0;
    };
    std::vector<NumberStep> FNumberSteps;
    std::vector<std::uint32_t> FSectionLines;    // line indices of the sections written more than once, by section
    std::vector<std::uint32_t> FKeyed;           // keyed line indices, by section, then key, then order
    std::vector<InstallScriptSection> FSections; // by name without case
};

// `name` with its ASCII letters in lower case: how names are compared.
std::string lowerCaseName(std::string_view name);

// ASCII case-insensitive equality: the script's names and the cabinet's.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// True for a name that stays in its directory: no "/" or "\\", not "", "." or
// "..". Every file name that a package gives for a file to be written must be so.
bool isBareFileName(std::string_view name);

} // namespace sarnith::package
