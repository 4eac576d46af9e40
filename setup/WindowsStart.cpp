#include "setup/WindowsStart.h"

#include "platform/ImageProcess.h"
#include "platform/PrintableText.h"
#include "setup/WindowsImage.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace sarnith::setup {

namespace {

bool isSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

// The first line the windows program wrote before it gave up, or its status.
std::string whyNot(const platform::ImageProcess &windows)
{
    std::string_view messages = windows.startMessages();
    while (!messages.empty()) {
        const std::size_t end = messages.find('\n');
        std::string_view line = messages.substr(0, end);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos)
            return platform::printableText(line.substr(0, 200));
        if (end == std::string_view::npos)
            break;
        messages.remove_prefix(end + 1);
    }
    const int status = windows.exitStatus();
    if (status > 128)
        return "ended by signal " + std::to_string(status - 128);
    return "exit status " + std::to_string(status);
}

} // namespace

bool windowsPossible()
{
    if (const char *platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) {
        // The first platform of a list, without its options.
        const std::string_view name =
            std::string_view(platform).substr(0, std::string_view(platform).find_first_of(":;"));
        return name != "offscreen" && name != "minimal";
    }
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

std::optional<int> runWindows()
{
    const auto image = windowsImage();
    if (image.empty())
        return std::nullopt;
    platform::ImageProcess windows;
    if (!windows.start(image, "setup", {}, kWindowsReadyVariable)) {
        std::fprintf(stderr, "Secure Setup: the windows cannot start here; setup goes on in the terminal.\n");
        return std::nullopt;
    }
    if (!windows.waitUntilUp(kWindowsStartSeconds)) {
        std::fprintf(stderr, "Secure Setup: the windows cannot start here (%s); setup goes on in the terminal.\n",
                     whyNot(windows).c_str());
        return std::nullopt;
    }
    // What Qt said on the way up belongs to the windows' run: it is passed on.
    std::fwrite(windows.startMessages().data(), 1, windows.startMessages().size(), stderr);
    std::fflush(stderr);
    return windows.wait();
}

} // namespace sarnith::setup
