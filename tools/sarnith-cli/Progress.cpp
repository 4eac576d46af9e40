#include "Progress.h"

#include "platform/PrintableText.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace sarnith::cli {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string amount(std::uint64_t bytes)
{
    char text[32];
    if (bytes >= (std::uint64_t(1) << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(std::uint64_t(1) << 30));
    else
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(1 << 20));
    return text;
}

} // namespace

TerminalProgress::TerminalProgress() : FActive(::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress()
{
    clear();
}

void TerminalProgress::show(const std::string &label, std::uint64_t done, std::uint64_t total)
{
    if (!FActive)
        return;
    // Fifty thousand small files must not mean fifty thousand redraws.
    const bool firstTotal = total > 0 && !FTotalShown;
    if (!firstTotal && std::chrono::steady_clock::now() - FLast < kRedrawEvery)
        return;
    std::string line = platform::printableText(label);
    if (total > 0) {
        const std::uint64_t percent = std::min<std::uint64_t>(100, done * 100 / total);
        line += ": " + std::to_string(percent) + "% of " + amount(total);
        FTotalShown = true;
    } else if (done > 0) {
        line += ": " + amount(done);
    }
    draw(line);
}

void TerminalProgress::showNow(const std::string &label)
{
    if (FActive)
        draw(platform::printableText(label));
}

void TerminalProgress::draw(const std::string &line)
{
    // From the line's start, and the rest of an older, longer line wiped.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    FShown = true;
    FLast = std::chrono::steady_clock::now();
}

void TerminalProgress::clear()
{
    if (!FShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    FShown = false;
}

} // namespace sarnith::cli
