/*
 * Parses a setup script into flat tables of text and 32-bit offsets, then answers lookups by
 * binary search. parse() sends the text through one walker twice, first into a sink that counts
 * and then into one that fills the tables, and index() groups the headers into sections and sorts
 * the keyed lines. A line view reads the tables through its script at each call, while a section
 * holds views straight into them. That is why link() has to run after indexing and after a move.
 */
#include "package/InstallScript.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <stdexcept>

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
    // A doubled quote flips this twice and so changes nothing. The state starts anew with each
    // call, so a quote left open hides separators up to the end of the given text but does not
    // reach the next line.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == c && !quoted)
            return i;
    }
    return std::string_view::npos;
}

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// <0, 0 or >0 as `a` sorts before, with or after `b`, ASCII case ignored.
int compareCaseless(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes above 127 count as unsigned, so they sort after the ASCII ones whether or not char
        // is signed.
        const unsigned char x = static_cast<unsigned char>(lowered(a[i]));
        const unsigned char y = static_cast<unsigned char>(lowered(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one name begins with the other, the shorter sorts first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The bytes a field keeps: without its blanks and quotes ("a ""b"" c"
// keeps a "b" c). `out` takes each byte kept.
template <class Out>
void unquoted(std::string_view raw, Out out)
{
    // Trimming comes before the quotes are removed, so blanks inside them stay: a field written as
    // " a " in quotes keeps both blanks.
    raw = trimmed(raw);
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '"') {
            out(raw[i]);
        } else if (quoted && i + 1 < raw.size() && raw[i + 1] == '"') {
            // A pair of quotes stands for one quote only inside a quoted part. Four quotes in a
            // row give a single quote character, while two alone open and close an empty string.
            out('"');
            ++i;
        } else {
            quoted = !quoted;
        }
    }
}

// Hands the parts of a script's text to `sink` in order: each "[name]"
// (header), each line of a section (line, with its number and whether it
// has a key), then each of its fields as written (the key first).
template <class Sink>
void walkScript(std::string_view text, Sink &sink)
{
    bool inSection = false;
    std::uint32_t number = 0;
    while (!text.empty()) {
        // CR, LF and CR LF each end one line. Taking the pair as one keeps the line numbers from
        // counting double.
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos)
            text = {};
        else
            text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
        // Counted before any line is skipped, so blank lines, comments and headers move the number
        // on too.
        ++number;

        // The comment has to go first, or an "=" or "," inside it would split the line.
        line = trimmed(line.substr(0, findUnquoted(line, ';')));
        if (line.empty())
            continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            // For "[Ab]" `close` is 3 and the name takes 2 characters. Without a "]" the rest of
            // the line is the name; anything after a "]" is ignored.
            sink.header(trimmed(line.substr(1, close == std::string_view::npos ? close : close - 1)));
            inSection = true;
            continue;
        }
        if (!inSection)
            continue; // lines before the first section belong to none
        // Only the first "=" outside quotes splits off a key: "a=b=c" has the key "a" and the
        // field "b=c", and "a,b=c" has the key "a,b".
        std::size_t equals = findUnquoted(line, '=');
        sink.line(number, equals != std::string_view::npos);
        if (equals != std::string_view::npos) {
            sink.field(line.substr(0, equals));
            line.remove_prefix(equals + 1);
        }
        // Hands over at least one field, even an empty one: "key=" gives one empty field, and
        // "a,,b" gives three with the middle one empty.
        for (;;) {
            std::size_t comma = findUnquoted(line, ',');
            sink.field(line.substr(0, comma));
            if (comma == std::string_view::npos)
                break;
            line.remove_prefix(comma + 1);
        }
    }
}

// The sink of the first walk. It counts text through the same unquoted() that ScriptFiller uses,
// so the sizes reserved from it are exact.
struct PartCount {
    std::size_t textBytes = 0, fields = 0, lines = 0, nameBytes = 0, headers = 0;

    void header(std::string_view name)
    {
        nameBytes += name.size();
        ++headers;
    }
    void line(std::uint32_t, bool) { ++lines; }
    void field(std::string_view raw)
    {
        ++fields;
        unquoted(raw, [this](char) { ++textBytes; });
    }
};

} // namespace

InstallScriptLine::InstallScriptLine(const InstallScript &script, std::uint32_t index)
    : number(script.lineNumber(index)), FScript(&script), FIndex(index)
{
}

std::string_view InstallScriptLine::key() const
{
    return FScript->keyOf(FIndex);
}

bool InstallScriptLine::hasKey() const
{
    return FScript->keyed(FIndex);
}

std::size_t InstallScriptLine::fieldCount() const
{
    // The key is stored as the line's first field, so "a = b, c" takes three stored fields and
    // reports two.
    return FScript->endField(FIndex) - FScript->firstField(FIndex) - (hasKey() ? 1 : 0);
}

std::string InstallScriptLine::value() const
{
    return field(0);
}

std::string InstallScriptLine::field(std::size_t index) const
{
    // Fields of all lines lie in one table, so without this check an index past the end would read
    // from the next line.
    if (index >= fieldCount())
        return {};
    const std::size_t at = FScript->firstField(FIndex) + (hasKey() ? 1 : 0) + index;
    return std::string(FScript->fieldText(static_cast<std::uint32_t>(at)));
}

std::string lowerCaseName(std::string_view name)
{
    std::string lower(name);
    for (char &c : lower)
        c = lowered(c);
    return lower;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compareCaseless(a, b) == 0;
}

bool isBareFileName(std::string_view name)
{
    // Only the whole names "." and ".." are refused; a name such as "a..b" passes.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

InstallScript::InstallScript(InstallScript &&other) noexcept
{
    *this = std::move(other);
}

InstallScript &InstallScript::operator=(InstallScript &&other) noexcept
{
    FText = std::move(other.FText);
    FNames = std::move(other.FNames);
    FNameEnds = std::move(other.FNameEnds);
    FFieldEnds = std::move(other.FFieldEnds);
    FLineFirst = std::move(other.FLineFirst);
    FNumberSteps = std::move(other.FNumberSteps);
    FSectionLines = std::move(other.FSectionLines);
    FKeyed = std::move(other.FKeyed);
    FSections = std::move(other.FSections);
    // A short string may keep its characters inside the string object, and the line ranges hold
    // the address of their script, so after a move the views would still point at `other`.
    link();
    other.link();
    return *this;
}

std::string_view InstallScript::fieldText(std::uint32_t field) const
{
    // Only the ends are stored, as each field starts where the one before stops. With the text
    // "abc" and the ends 1 and 3, field 1 is "bc".
    const std::uint32_t begin = field ? FFieldEnds[field - 1] : 0;
    return std::string_view(FText).substr(begin, FFieldEnds[field] - begin);
}

std::uint32_t InstallScript::firstField(std::uint32_t line) const
{
    return FLineFirst[line] & ~kKeyed;
}

std::uint32_t InstallScript::endField(std::uint32_t line) const
{
    // The last line has no successor to mark its end, so it runs to the end of the field table.
    return line + 1 < FLineFirst.size() ? firstField(line + 1) : static_cast<std::uint32_t>(FFieldEnds.size());
}

bool InstallScript::keyed(std::uint32_t line) const
{
    return (FLineFirst[line] & kKeyed) != 0;
}

std::string_view InstallScript::keyOf(std::uint32_t line) const
{
    return keyed(line) ? fieldText(firstField(line)) : std::string_view();
}

// Fills a script's tables from the walk (a friend of InstallScript).
struct ScriptFiller {
    InstallScript &script;
    std::vector<std::uint32_t> headerOf;

    void header(std::string_view name)
    {
        script.FNames += name;
        script.FNameEnds.push_back(static_cast<std::uint32_t>(script.FNames.size()));
    }
    void line(std::uint32_t number, bool keyed)
    {
        const std::uint32_t index = static_cast<std::uint32_t>(script.FLineFirst.size());
        if (script.FNumberSteps.empty() || script.FNumberSteps.back().skipped != number - index)
            script.FNumberSteps.push_back({index, number - index});
        // The field count before this line's own fields are added is the index of its first one;
        // the top bit carries the key flag.
        script.FLineFirst.push_back(static_cast<std::uint32_t>(script.FFieldEnds.size())
                                    | (keyed ? InstallScript::kKeyed : 0));
        // walkScript() reports lines only after a header, so there is at least one name here and
        // the subtraction cannot wrap.
        headerOf.push_back(static_cast<std::uint32_t>(script.FNameEnds.size() - 1));
    }
    void field(std::string_view raw)
    {
        unquoted(raw, [this](char c) { script.FText += c; });
        script.FFieldEnds.push_back(static_cast<std::uint32_t>(script.FText.size()));
    }
};

InstallScript InstallScript::parse(std::string_view text)
{
    if (std::size_t zero = text.find('\0'); zero != std::string_view::npos)
        text = text.substr(0, zero);
    // Offsets are 32 bits, one of them a flag.
    if (text.size() >= kKeyed)
        throw std::length_error("a setup script of 2 GiB or more");

    // Walked twice: once to count every part, so that each table is made at
    // its size (growing would hold two copies for a moment, and an estimate
    // from the bytes alone is far off for a script of blank lines), once to
    // fill them.
    PartCount count;
    walkScript(text, count);
    InstallScript script;
    script.FText.reserve(count.textBytes);
    script.FFieldEnds.reserve(count.fields);
    script.FLineFirst.reserve(count.lines);
    script.FNames.reserve(count.nameBytes);
    script.FNameEnds.reserve(count.headers);
    ScriptFiller filler{script, {}};
    filler.headerOf.reserve(count.lines); // each line's "[name]" line, as an index of the names
    walkScript(text, filler);
    // The first walk does not count the steps, so this table grew as it was filled and may have
    // room to spare.
    script.FNumberSteps.shrink_to_fit();
    const std::vector<std::uint32_t> headerOf = std::move(filler.headerOf);
    script.index(headerOf);
    return script;
}

std::uint32_t InstallScript::lineNumber(std::uint32_t line) const
{
    const auto after = std::upper_bound(FNumberSteps.begin(), FNumberSteps.end(), line,
                                        [](std::uint32_t l, const NumberStep &step) { return l < step.first; });
    return line + std::prev(after)->skipped;
}

// Sections by name, a repeated one adding to the first; lines by section;
// keyed lines by section and key.
std::string_view InstallScript::nameText(std::uint32_t header) const
{
    const std::uint32_t begin = header ? FNameEnds[header - 1] : 0;
    return std::string_view(FNames).substr(begin, FNameEnds[header] - begin);
}

void InstallScript::index(const std::vector<std::uint32_t> &headerOf)
{
    const std::size_t headers = FNameEnds.size();
    std::vector<std::uint32_t> order(headers);
    std::iota(order.begin(), order.end(), 0u);
    // Equal names end up side by side, the earliest written first, so the loop below needs to
    // compare a name only with the last section made. FSections comes out in the order that
    // section() searches by.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = compareCaseless(nameText(a), nameText(b));
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<std::uint32_t> sectionOf(headers);
    for (std::uint32_t h : order) {
        const std::string_view name = nameText(h);
        // Compared through the offsets, since the sections' `name` views are not set until link()
        // runs.
        if (FSections.empty()
            || compareCaseless(std::string_view(FNames).substr(FSections.back().nameBegin,
                                                               FSections.back().nameEnd - FSections.back().nameBegin),
                               name)
                   != 0) {
            FSections.emplace_back();
            // The first written, as the sort keeps their order.
            FSections.back().nameBegin = static_cast<std::uint32_t>(name.data() - FNames.data());
            FSections.back().nameEnd = static_cast<std::uint32_t>(FSections.back().nameBegin + name.size());
        }
        sectionOf[h] = static_cast<std::uint32_t>(FSections.size() - 1);
    }
    // nameText() cannot be used from here on, as the ends it reads are gone. The sections carry
    // their own offsets.
    order = {};
    FNameEnds = {};

    // A section written once has its lines one after another: their run.
    // Those of a section written more than once are listed, by a counting
    // sort of the lines by section, each section's in their order.
    std::vector<std::uint32_t> writtenTimes(FSections.size(), 0);
    for (const std::uint32_t s : sectionOf)
        ++writtenTimes[s];
    // One element longer than the sections and filled one place to the right, so that after the
    // running sums counts[s] is where section s starts and the last element is the total. Sections
    // with 2, 0 and 3 listed lines give 0, 2, 0, 3, which sums to 0, 2, 2, 5.
    std::vector<std::uint32_t> counts(FSections.size() + 1, 0);
    std::vector<std::uint32_t> keyedCounts(FSections.size() + 1, 0);
    for (std::uint32_t line = 0; line < headerOf.size(); ++line) {
        const std::uint32_t s = sectionOf[headerOf[line]];
        counts[s + 1] += writtenTimes[s] > 1;
        keyedCounts[s + 1] += keyed(line);
    }
    std::partial_sum(counts.begin(), counts.end(), counts.begin());
    std::partial_sum(keyedCounts.begin(), keyedCounts.end(), keyedCounts.begin());
    for (std::size_t s = 0; s < FSections.size(); ++s) {
        FSections[s].run = writtenTimes[s] == 1;
        // Each range starts out empty, and its end then serves as the place to write the next line
        // in the loop below.
        FSections[s].linesBegin = FSections[s].linesEnd = FSections[s].run ? 0 : counts[s];
        FSections[s].keyedBegin = FSections[s].keyedEnd = keyedCounts[s];
    }
    FSectionLines.resize(counts.back());
    counts = {};
    keyedCounts = {};
    FKeyed.resize(std::count_if(FLineFirst.begin(), FLineFirst.end(), [](std::uint32_t f) { return f & kKeyed; }));
    for (std::uint32_t line = 0; line < headerOf.size(); ++line) {
        InstallScriptSection &section = FSections[sectionOf[headerOf[line]]];
        if (!section.run) {
            FSectionLines[section.linesEnd++] = line;
        } else {
            if (section.linesBegin == section.linesEnd)
                section.linesBegin = line;
            section.linesEnd = line + 1;
        }
        if (keyed(line))
            FKeyed[section.keyedEnd++] = line;
    }
    // Keys are sorted within each section's own part. Ties go by line index, so lines() returns
    // the lines of a repeated key in the order written.
    for (const InstallScriptSection &section : FSections)
        std::sort(FKeyed.begin() + section.keyedBegin, FKeyed.begin() + section.keyedEnd,
                  [&](std::uint32_t a, std::uint32_t b) {
                      const int c = compareCaseless(keyOf(a), keyOf(b));
                      return c != 0 ? c < 0 : a < b;
                  });
    link();
}

void InstallScript::link()
{
    for (InstallScriptSection &section : FSections) {
        section.name = std::string_view(FNames).substr(section.nameBegin, section.nameEnd - section.nameBegin);
        // If the list is empty its data pointer may be null. InstallScriptLines then uses its run,
        // which is 0 up to 0 and therefore empty as well.
        section.lines = section.run ? InstallScriptLines(this, section.linesBegin, section.linesEnd)
                                    : InstallScriptLines(this, FSectionLines.data() + section.linesBegin,
                                                         FSectionLines.data() + section.linesEnd);
    }
}

const InstallScriptSection *InstallScript::section(std::string_view name) const
{
    auto found = std::lower_bound(
        FSections.begin(), FSections.end(), name,
        [](const InstallScriptSection &s, std::string_view n) { return compareCaseless(s.name, n) < 0; });
    // The search gives the first section that does not sort before `name`, which may be a
    // different one, so equality is checked separately.
    return found != FSections.end() && compareCaseless(found->name, name) == 0 ? &*found : nullptr;
}

InstallScriptLines InstallScript::lines(std::string_view sectionName, std::string_view key) const
{
    const InstallScriptSection *s = section(sectionName);
    if (!s)
        return {};
    // Lines without "=" are not in this table, so an empty `key` finds lines such as "= x" but
    // none that lack a key.
    const std::uint32_t *begin = FKeyed.data() + s->keyedBegin;
    const std::uint32_t *end = FKeyed.data() + s->keyedEnd;
    // equal_range() compares a line with the key and the key with a line, hence both forms. They
    // have to order keys as the sort in index() does.
    struct ByKey {
        const InstallScript *script;
        bool operator()(std::uint32_t line, std::string_view key) const
        {
            return compareCaseless(script->keyOf(line), key) < 0;
        }
        bool operator()(std::string_view key, std::uint32_t line) const
        {
            return compareCaseless(key, script->keyOf(line)) < 0;
        }
    };
    auto [low, high] = std::equal_range(begin, end, key, ByKey{this});
    return InstallScriptLines(this, low, high);
}

} // namespace sarnith::package
