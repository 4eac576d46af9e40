#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace sarnith::package {

// The most of a readme that setup shows: far more than anyone reads in its
// text box, and a bound on what a hostile package can make setup hold.
inline constexpr std::size_t kMaxReadmeBytes = std::size_t(1) << 20;

// The readme's bytes: the file `name` (relative to `packageDirectory` unless
// absolute), a regular file only (a FIFO or a device is never waited on), of
// which at most kMaxReadmeBytes are read; a longer file is cut there, at the
// end of a whole UTF-8 character. None when the name is empty or the file
// cannot be read.
std::optional<std::string> readReadme(const std::string &packageDirectory, const std::string &name);

} // namespace sarnith::package
