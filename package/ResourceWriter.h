#pragma once

#include <span>
#include <string>

namespace sarnith::package {

// Writes the bytes of one of the program's resources to `path`, replacing an
// older file, and makes it executable (mode 0755). True only when every byte
// was written; on any failure no file of the new content remains (the older
// file stays), and an empty resource leaves the target untouched. Never throws.
bool writeResourceFile(std::span<const unsigned char> resource, const std::string &path);

} // namespace sarnith::package
