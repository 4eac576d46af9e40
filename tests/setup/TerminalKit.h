#pragma once

// SETUP.EXE's terminal dialogue as the end user meets it: the package, its
// prompts, a run with answers from a file, a run at a pseudo-terminal.

#include "PackageKit.h"
#include "PinnedTexts.h"
#include "PseudoTerminal.h"

#include "support/TestSupport.h"

#include <string>

namespace sarnith::test {

// The prompts, each as it ends its line.
extern const std::string kReadmePrompt;
extern const std::string kReadyPrompt;
extern const std::string kPassPrompt;
extern const std::string kTooShort;

// A package of the sample files in `dir`/package, and where it installs.
struct Package {
    explicit Package(const ScratchDir &dir);
    fs::path installed() const { return stage / "myinstall" / "directory"; }

    fs::path directory;
    fs::path stage;
};

// SETUP.EXE in the package directory, its answers from the file `answers`,
// with no display (or `display`) and no Qt platform named.
CommandResult runWithAnswers(const Package &package, const std::string &answers, const std::string &display = {},
                             const std::string &environment = {});

// SETUP.EXE at a terminal of `rows` by `columns` (0: unknown), with no display.
PseudoTerminal atTerminal(const Package &package, int rows = 0, int columns = 0);

// Every sample file is in place, with its time.
void expectInstalled(const Package &package);

void expectEndsWith(const std::string &text, const std::string &end);

} // namespace sarnith::test
