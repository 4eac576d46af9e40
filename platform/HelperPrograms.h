#pragma once

#include <string>

namespace sarnith::platform {

// Where the helper programs live (extract.exe, cabarc, the setup engine): in
// an installed tree, PREFIX/libexec/sarnith/ for a program in PREFIX/bin/; in
// a build tree, beside the program itself. The one rule for the windows, the
// command line and the tests.
//
// Returns the first of those two places that holds `name`, or, when neither
// does, the place an installed tree would have it, so that a message can say
// where it was looked for. `programDirectory` is the running program's
// directory ending in "/"; empty means the running program's own.
std::string helperProgramPath(const std::string &name, const std::string &programDirectory = std::string());

// The self-extractor stub the cabinet maker puts in front of a cabinet:
// extract.exe in `currentDirectory` when one is there (a stub kept beside the
// program it is started from, or the build folder), otherwise the installed
// helper found by the rule above, so that an installed program started from
// any folder has its stub. When neither is there, the current directory's
// path, so that the failure names the place looked at first.
std::string selfExtractorStubPath(const std::string &currentDirectory,
                                  const std::string &programDirectory = std::string());

// The self-extractor stub for Windows (a PE program, the cross build's
// extract.exe), installed as the helper of this name beside extract.exe.
constexpr char kWindowsStubName[] = "extract-windows.exe";

// Where it is: by the helper rule alone (libexec/sarnith/ of an installed
// tree, else beside the program); the starting folder is looked at only for
// the Linux stub, the one a folder of the author's may hold.
std::string windowsSelfExtractorStubPath(const std::string &programDirectory = std::string());

// The setup program for Windows end users (a PE program, the cross build's
// SETUP.EXE), installed as the helper of this name beside the stubs; the
// Linux setup program is compiled into the programs that write SETUP.EXE.
constexpr char kWindowsSetupName[] = "setup-win.exe";

// Where it is, by the helper rule alone.
std::string windowsSetupProgramPath(const std::string &programDirectory = std::string());

// The running program's directory, ending in "/"; "" when it cannot be told.
std::string runningProgramDirectory();

} // namespace sarnith::platform
