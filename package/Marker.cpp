#include "package/Marker.h"

#include "platform/File.h"

#include <cstring>

namespace sarnith::package {

NoScriptLine::NoScriptLine(const std::string &path) : std::runtime_error("No line in setup script " + path) {}

MarkerCheck checkMarkerText(std::string_view text)
{
    constexpr std::size_t kMarkerLength = sizeof kMarkerLine - 1;
    std::size_t length = 0;
    while (length < text.size() && text[length] != '\r' && text[length] != '\n' && text[length] != '\0')
        ++length;
    if (text.empty() || text[0] == '\0')
        return MarkerCheck::NoLine;
    return length == kMarkerLength && std::memcmp(text.data(), kMarkerLine, kMarkerLength) == 0 ? MarkerCheck::Matches
                                                                                                : MarkerCheck::Differs;
}

bool checkMarkerLine(const platform::File &script)
{
    // Only the first line counts: one byte more than the marker tells a
    // longer line from an equal one, whatever the file's size.
    char head[sizeof kMarkerLine];
    const std::size_t got = script.readAt(head, sizeof head, 0);
    const MarkerCheck check = checkMarkerText(std::string_view(head, got));
    if (check == MarkerCheck::NoLine)
        throw NoScriptLine(script.path());
    return check == MarkerCheck::Matches;
}

bool checkMarkerLine(const std::string &path)
{
    platform::File file = platform::File::openRegular(path, platform::File::Access::Read);
    return checkMarkerLine(file);
}

} // namespace sarnith::package
