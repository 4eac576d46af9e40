#pragma once

#include <string>

namespace sarnith {

// Moves a file and never replaces one: an existing target is an error
// (EEXIST). Within a filesystem the move is one atomic rename. Across
// filesystems the file is copied to a new target (never over an existing
// one), its data flushed, its times, permissions and, where allowed, owner
// kept; only then is the source removed. Any failure removes the partial copy
// and keeps the source, so the file is always in exactly one place.
// A symbolic link moves as the link. Throws EInOutError.
void moveFileNoReplace(const std::string &from, const std::string &to);

} // namespace sarnith
