#pragma once

#include <string>

namespace sarnith::platform {

// True when the program runs with the administrator's rights (uid 0).
bool runningAsAdministrator();

// The user's home directory: $HOME, else the account database's entry;
// "" when neither knows one.
std::string homeDirectory();

} // namespace sarnith::platform
