#include "utilities/CabinetListing.h"

#include "platform/File.h"
#include "platform/Utf8.h"

namespace sarnith::utilities {

std::size_t commandLineLength(const std::string &name)
{
    constexpr std::string_view head = "COMMAND.COM /c cabarc.exe l ";
    constexpr std::string_view tail = " > cabinf.TXT";
    return head.size() + utf8Length(name) + tail.size();
}

std::string listerArgument(const std::string &name)
{
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return name.substr(1, name.size() - 2);
    return name;
}

bool startListing(ChildProcess &process, const std::string &cabarc, const std::string &name)
{
    if (commandLineLength(name) > kMaxCommandLine)
        throw EListingError();
    return process.start(cabarc, {"l", listerArgument(name)}, kListingFile);
}

std::vector<std::string> readListing()
{
    File file = File::openExisting(kListingFile, File::Access::Read);
    std::string text;
    char buffer[65536];
    while (std::size_t got = file.read(buffer, sizeof buffer))
        text.append(buffer, got);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    return lines;
}

} // namespace sarnith::utilities
