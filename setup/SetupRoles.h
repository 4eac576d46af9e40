#pragma once

// How setup's programs start each other: SETUP.EXE starts the windows
// program it carries, which starts itself again as the install engine.

namespace sarnith::setup {

// setup carries the install engine inside itself: started again with this
// variable set, the program runs an installation instead of showing its
// windows. The window role reads no command line at all.
//
// The engine takes nothing by name from the package directory: the setup
// script and the cabinet that the gate unlocked arrive open, as descriptors
// kEngineScriptFd and kEngineCabinetFd; the variable holds the script's path,
// for messages only, and kEngineCabinetVariable the name the script gives its
// cabinet. On success the engine writes the directories the files went to,
// each ended by a zero byte, to descriptor kEngineReportFd.
inline constexpr char kEngineVariable[] = "SARNITH_SETUP_ENGINE";
inline constexpr char kEngineCabinetVariable[] = "SARNITH_SETUP_CABINET";
inline constexpr int kEngineScriptFd = 3;
inline constexpr int kEngineCabinetFd = 4;
inline constexpr int kEngineReportFd = 5;

// The variable that tells the windows program the descriptor on which it says
// that its first window is up.
inline constexpr char kWindowsReadyVariable[] = "SARNITH_SETUP_READY";
// The windows program's exit status when Qt gives up at start (no display,
// no platform plugin): it ends so instead of aborting.
inline constexpr int kWindowsCannotStart = 125;

} // namespace sarnith::setup
