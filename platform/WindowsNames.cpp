#include "platform/WindowsNames.h"

#include <array>

namespace sarnith::platform {

namespace {

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string asciiUpper(std::string_view text)
{
    std::string upper(text);
    for (char &c : upper)
        c = asciiUpper(c);
    return upper;
}

// The devices Windows opens under these names in every folder, whatever
// follows a dot: "nul.txt" is the null device too.
bool isDeviceName(std::string_view name)
{
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    const std::string upper = asciiUpper(base);
    static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view device : kDevices)
        if (upper == device)
            return true;
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
        return false;
    const std::string_view number = std::string_view(upper).substr(3);
    // A digit, or the superscripts one to three (UTF-8), which Windows takes for digits here.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" || number == "\xC2\xB2"
           || number == "\xC2\xB3";
}

} // namespace

std::string windowsNameFault(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return "not a file name";
    if (name.find(':') != std::string_view::npos)
        return "a \":\" names a stream of another file or a drive on Windows";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("<>\"/\\|?*").find(c) != std::string_view::npos)
            return "Windows does not allow the character \"" + std::string(byte < 0x20 ? "?" : std::string(1, c))
                   + "\" in a file name";
    }
    if (name.back() == '.' || name.back() == ' ')
        return "Windows drops a dot or blank at the end of a file name";
    if (isDeviceName(name))
        return "Windows keeps the name for a device";
    return {};
}

} // namespace sarnith::platform
