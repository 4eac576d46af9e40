#pragma once

#include <string>

namespace sarnith::platform {

// True when the program runs with the administrator's rights (uid 0).
bool runningAsAdministrator();

// The user's home directory: $HOME, else the account database's entry;
// "" when neither knows one.
std::string homeDirectory();

// The folder that directory id 30 of a setup script, the root of the boot
// drive, stands for when nothing else is asked for: on POSIX "/" for the
// administrator and the home directory for everyone else, so that an end
// user installs without the administrator's rights ("" when there is no
// home); on Windows the system drive's root, %SystemDrive%\.
std::string systemInstallRoot();

} // namespace sarnith::platform
