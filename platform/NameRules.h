#pragma once

#include <string>
#include <string_view>

namespace sarnith::platform {

// The file names this system lets a program create in a folder, for writers
// of names that come from outside (a cabinet's entries).

// "" when `name`, one component (UTF-8, no separators), can name a file of
// its own in a folder here; otherwise why not, in words. POSIX takes every
// name but "", "." and ".."; Windows applies its own rules
// (platform/WindowsNames.h).
std::string nameFault(std::string_view name);

// The form under which this system's file systems compare `name`: two names
// with the same key name one file. The name itself on POSIX; folded to upper
// case on Windows, whose file systems ignore case.
std::string nameKey(std::string_view name);
// Whether two names name one file here (their keys are equal), and a hash
// that agrees with it; on POSIX without a copy of either name.
bool sameName(std::string_view a, std::string_view b);
std::size_t nameHash(std::string_view name);

} // namespace sarnith::platform
