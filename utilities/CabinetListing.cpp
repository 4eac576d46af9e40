#include "utilities/CabinetListing.h"

#include "platform/File.h"
#include "platform/TextLines.h"
#include "platform/Utf8.h"

namespace sarnith::utilities {

std::size_t commandLineLength(const std::string &name)
{
    constexpr std::string_view head = "COMMAND.COM /c cabarc.exe l ";
    constexpr std::string_view tail = " > cabinf.TXT";
    return head.size() + platform::utf8Length(name) + tail.size();
}

std::string listerArgument(const std::string &name)
{
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return name.substr(1, name.size() - 2);
    return name;
}

bool startListing(platform::ChildProcess &process, const std::string &cabarc, const std::string &name)
{
    if (commandLineLength(name) > kMaxCommandLine)
        throw ListingError();
    return process.start(cabarc, {"l", listerArgument(name)}, kListingFile);
}

std::vector<std::string> readListing()
{
    platform::File file = platform::File::openExisting(kListingFile, platform::File::Access::Read);
    std::string text;
    char buffer[65536];
    while (std::size_t got = file.read(buffer, sizeof buffer))
        text.append(buffer, got);
    return platform::splitLines(text);
}

} // namespace sarnith::utilities
