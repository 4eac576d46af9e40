#include "package/Marker.h"

#include "platform/File.h"

#include <cstring>

namespace sarnith::package {

ENoScriptLine::ENoScriptLine(const std::string &path) : std::runtime_error("No line in setup script " + path) {}

bool checkMarkerLine(const File &script)
{
    // Only the first line counts: one byte more than the marker tells a
    // longer line from an equal one, whatever the file's size.
    constexpr std::size_t kMarkerLength = sizeof kMarkerLine - 1;
    char head[kMarkerLength + 1];
    const std::size_t got = script.readAt(head, sizeof head, 0);

    std::size_t length = 0;
    while (length < got && head[length] != '\r' && head[length] != '\n' && head[length] != '\0')
        ++length;
    if (got == 0 || head[0] == '\0')
        throw ENoScriptLine(script.path());
    return length == kMarkerLength && std::memcmp(head, kMarkerLine, kMarkerLength) == 0;
}

bool checkMarkerLine(const std::string &path)
{
    File file = File::openRegular(path, File::Access::Read);
    return checkMarkerLine(file);
}

} // namespace sarnith::package
