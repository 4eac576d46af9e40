#pragma once

#include "package/PackageDescription.h"

#include <string>

namespace sarnith::platform {
class DialogueInterrupts;
}

namespace sarnith::setup {

// How a run of setup in the terminal ends: its exit status, so that a script
// can tell.
enum TerminalEnd : int {
    Installed = 0,   // every file is in place
    Failed = 1,      // a wrong pass phrase, a package that cannot be decrypted, a failed install
    EndedByUser = 2, // Exit, Cancel, or the end of the input at a prompt
    Interrupted = 3, // a signal caught by the interrupts: the caller ends as it would have
};

// setup without windows: the windows' steps, checks, texts and order as a
// dialogue on standard input and output, in the package directory
// `packageDirectory`. The title; the pass phrase gate (asked again after a
// short pass phrase or a failed decryption of the script, the end after a
// wrong one); the readme and its choice; the ready window's choice; then the
// installation, one line per file, and the completion text. The end of the
// input at any prompt ends setup with nothing more written. A signal that
// `interrupts` catches stops the run at its next step, once what it made is
// cleaned up.
TerminalEnd runTerminalFlow(const std::string &packageDirectory, const platform::DialogueInterrupts &interrupts);

// The readme as the readme window shows it: the file a3 of `package` names
// in the package directory (package::readReadme), UTF-8 when it reads as
// UTF-8 and a one-byte code page otherwise; "No Readme Information
// Available" for an empty or refused name or a file that cannot be read so.
std::string readmeText(const std::string &packageDirectory, const package::PackageDescription &package);

} // namespace sarnith::setup
