#pragma once

#include <string>

namespace sarnith::platform {

// What a command-line program of ours does first. POSIX: past a file size
// limit a write fails like on a full disk instead of a signal ending the
// program (Signals.h). Windows: the console shows our UTF-8 output as text.
void startCommandLineProgram();

// The running program's own file name, for its messages: the last part of
// `argv0` (`fallback` when there is none) on POSIX; on Windows the name of
// its file, whose letters the ANSI arguments may have lost.
std::string commandName(const char *argv0, const std::string &fallback);

} // namespace sarnith::platform
