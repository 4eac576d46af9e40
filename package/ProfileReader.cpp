#include "package/ProfileStrings.h"

#include "platform/File.h"
#include "platform/IoError.h"

#include <strings.h>

namespace sarnith::package {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A name longer than this matches no section or key that anyone asks for.
constexpr std::size_t kMaxName = 256;
// Enough of a value for an opening quote, the longest value and the byte
// after it, which tells whether the cut falls inside a character.
constexpr std::size_t kValueKept = 1 + kMaxProfileValue + 1;

// Reads a profile file one byte at a time, keeping of each line only what a
// match needs: the name (bounded) and the start and the last character of the value.
class ProfileScanner {
public:
    ProfileScanner(std::string_view section, const std::vector<std::string_view> &keys)
        : FSection(section), FKeys(keys), FValues(keys.size())
    {
    }

    void feed(const char *data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            step(data[i]);
    }
    void finish() { endLine(); }

    std::vector<std::optional<std::string>> takeValues() { return std::move(FValues); }

private:
    enum class Phase {
        LineStart,
        Section,
        SectionEnd,
        Name,
        Value
    };

    void step(char c)
    {
        if (c == '\n') {
            endLine();
            return;
        }
        switch (FPhase) {
        case Phase::LineStart:
            if (isBlank(c))
                return;
            if (c == '[') {
                FPhase = Phase::Section;
                return;
            }
            FPhase = Phase::Name;
            [[fallthrough]];
        case Phase::Name:
            if (c == '=')
                FPhase = Phase::Value;
            else
                keepName(c);
            return;
        case Phase::Section:
            if (c == ']')
                FPhase = Phase::SectionEnd;
            else
                keepName(c);
            return;
        case Phase::SectionEnd:
            return;
        case Phase::Value:
            if (isBlank(c) && FValueLength == 0)
                return;
            ++FValueLength;
            if (FValue.size() < kValueKept)
                FValue.push_back(c);
            if (!isBlank(c)) {
                FTrimmedLength = FValueLength;
                FLastNonBlank = c;
            }
            return;
        }
    }

    void keepName(char c)
    {
        if (FName.size() < kMaxName + 1)
            FName.push_back(c);
    }

    std::string_view trimmedName() const
    {
        std::string_view name(FName);
        while (!name.empty() && isBlank(name.back()))
            name.remove_suffix(1);
        return name;
    }

    void endLine()
    {
        if (FPhase == Phase::Section || FPhase == Phase::SectionEnd) {
            std::string_view name = trimmedName();
            while (!name.empty() && isBlank(name.front()))
                name.remove_prefix(1);
            FInSection = sameName(name, FSection);
        } else if (FPhase == Phase::Value && FInSection) {
            const std::string_view name = trimmedName();
            for (std::size_t k = 0; k < FKeys.size(); ++k) {
                if (!FValues[k] && sameName(name, FKeys[k])) {
                    FValues[k] = value();
                    break;
                }
            }
        }
        FPhase = Phase::LineStart;
        FName.clear();
        FValue.clear();
        FValueLength = FTrimmedLength = 0;
    }

    std::string value() const
    {
        std::string_view kept(FValue);
        std::size_t length = FTrimmedLength;
        if (length >= 2 && kept.front() == '"' && FLastNonBlank == '"') {
            kept.remove_prefix(1);
            length -= 2;
        }
        kept = kept.substr(0, length);
        if (kept.size() > kMaxProfileValue) {
            // Back to the start of the character the cut would split.
            std::size_t cut = kMaxProfileValue;
            while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80)
                --cut;
            kept = kept.substr(0, cut);
        }
        return std::string(kept);
    }

    std::string_view FSection;
    const std::vector<std::string_view> &FKeys;
    std::vector<std::optional<std::string>> FValues;

    Phase FPhase = Phase::LineStart;
    bool FInSection = false;
    std::string FName;
    std::string FValue;
    std::size_t FValueLength = 0;
    std::size_t FTrimmedLength = 0;
    char FLastNonBlank = 0;
};

} // namespace

std::vector<std::optional<std::string>> readProfileStrings(const platform::File &file, std::string_view section,
                                                           const std::vector<std::string_view> &keys)
{
    ProfileScanner scanner(section, keys);
    char buffer[64 * 1024];
    for (std::uint64_t at = 0;;) {
        const std::size_t got = file.readAt(buffer, sizeof buffer, at);
        scanner.feed(buffer, got);
        at += got;
        if (got < sizeof buffer)
            break;
    }
    scanner.finish();
    return scanner.takeValues();
}

std::vector<std::optional<std::string>> readProfileStrings(const std::string &path, std::string_view section,
                                                           const std::vector<std::string_view> &keys)
{
    try {
        return readProfileStrings(platform::File::openRegular(path, platform::File::Access::Read), section, keys);
    } catch (const platform::IoError &) {
        // An unreadable file counts as a missing one, even when part of it was read.
        return std::vector<std::optional<std::string>>(keys.size());
    }
}

std::string readProfileString(const std::string &path, std::string_view section, std::string_view key,
                              const std::string &fallback)
{
    auto values = readProfileStrings(path, section, {key});
    return values.front() ? *values.front() : fallback;
}

} // namespace sarnith::package
