#pragma once

#include "setup/SetupRoles.h"

#include <optional>

namespace sarnith::setup {

// How long the windows may take to come up before setup stops waiting and
// talks in the terminal: a display that never answers must not hang setup.
inline constexpr int kWindowsStartSeconds = 60;

// Whether this session can show windows at all: a display named by DISPLAY
// or WAYLAND_DISPLAY, or a Qt platform named by QT_QPA_PLATFORM, and not one
// of Qt's platforms that draw nowhere (offscreen, minimal).
bool windowsPossible();

// Starts the windows program carried inside SETUP.EXE, in the same role and
// environment as this process, and waits for it. Its exit status once its
// first window was up; nothing when it could not start (it then has done
// nothing, and a line on standard error says why the terminal takes over).
std::optional<int> runWindows();

} // namespace sarnith::setup
