#pragma once

#include <string>

namespace sarnith::package {

// What the wizard shows, shared with the command line so both say the same.

// Step 1 could not write the setup script.
std::string scriptErrorText(const std::string &packageName);
// Step 2's first line, once the setup script is written.
std::string scriptWrittenText(const std::string &packageName, const std::string &directory);
// The Complete page's directory line.
std::string completeDirectoryText(const std::string &directory);
// Finish could not encrypt the setup script at `scriptPath`.
std::string sealErrorText(const std::string &scriptPath);
// An error no handler expects, as the general error box shows it: a full
// stop added after a final letter or digit.
std::string generalErrorText(const std::string &text);
// Finish could not write the setup program to `path`.
std::string setupProgramErrorText(const std::string &path);
// Finish wrote a package that setup would not install, for the reason
// `fault`: the warning that asks whether to go back to Step 3.
std::string packageFaultText(const std::string &directory, const std::string &fault);
// The same for the command line, which keeps the files it wrote.
std::string packageFaultLine(const std::string &directory, const std::string &fault);

} // namespace sarnith::package
