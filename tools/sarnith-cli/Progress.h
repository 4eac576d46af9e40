#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace sarnith::cli {

// One line of progress on standard error, redrawn in place, for a person
// watching a long run: only when standard error is a terminal (a log or a
// pipe gets nothing), at most ten times a second, and wiped before anything
// else is printed and when the object goes.
class TerminalProgress {
public:
    TerminalProgress();
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    bool active() const { return FActive; }
    // `label` (outside names in it are made safe here), then how far: the
    // percentage of `total` bytes when it is known (not 0), otherwise the
    // bytes done. Drawn once a tenth of a second has passed since the last
    // drawing (or the start), and at once the first time a total is known.
    void show(const std::string &label, std::uint64_t done = 0, std::uint64_t total = 0);
    // `label` alone, drawn at once: a step that gives no more news for a while.
    void showNow(const std::string &label);
    // Wipes the line, so that a message can be printed.
    void clear();

private:
    void draw(const std::string &line);

    bool FActive;
    bool FShown = false;
    bool FTotalShown = false;
    std::chrono::steady_clock::time_point FLast = std::chrono::steady_clock::now();
};

} // namespace sarnith::cli
