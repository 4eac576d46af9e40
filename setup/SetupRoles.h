#pragma once

// How setup's programs start each other: SETUP.EXE starts the windows
// program it carries, which starts itself again as the install engine.

namespace sarnith::setup {

// setup carries the install engine inside itself: started again with this
// variable naming a setup script, the program runs that script's
// installation instead of showing its windows. The window role reads no
// command line at all.
inline constexpr char kEngineVariable[] = "SARNITH_SETUP_ENGINE";

// The variable that tells the windows program the descriptor on which it says
// that its first window is up.
inline constexpr char kWindowsReadyVariable[] = "SARNITH_SETUP_READY";
// The windows program's exit status when Qt gives up at start (no display,
// no platform plugin): it ends so instead of aborting.
inline constexpr int kWindowsCannotStart = 125;

} // namespace sarnith::setup
