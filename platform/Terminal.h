#pragma once

#include <string>

namespace sarnith {

// True when standard input is a terminal.
bool stdinIsTerminal();

// Shows `prompt` on standard error and reads one line from the terminal on
// standard input without echoing it; the line end is not kept. Reads at most
// `maxLength` bytes of the line (the rest is discarded) so that the text never
// moves in memory and can be wiped by the caller. False at end of input or on
// a read error.
bool readHiddenLine(const char *prompt, std::string &line, std::size_t maxLength = 1024);

} // namespace sarnith
