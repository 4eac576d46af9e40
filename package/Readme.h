#pragma once

#include "package/PackageDescription.h"
#include "platform/File.h"

#include <cstddef>
#include <optional>
#include <string>

namespace sarnith::package {

// The most of a readme that setup shows: far more than anyone reads in its
// text box, and a bound on what a hostile package can make setup hold.
inline constexpr std::size_t kMaxReadmeBytes = std::size_t(1) << 20;

// The readme's bytes: the file a3 of `package` names in `packageDirectory`,
// read only when setup takes that name (fileNameProblem: a bare name, no
// other file of the package) and only when it is a regular file lying there
// itself (no link followed, no FIFO or device ever opened), of which at most
// kMaxReadmeBytes are read; a longer file is cut there, at the end of a whole
// UTF-8 character. None when the name is empty or refused, or the file
// cannot be read so.
std::optional<std::string> readReadme(const std::string &packageDirectory, const PackageDescription &package);

// The readme file as readReadme opens it, once its name is taken: throws
// IoError (ENOENT missing, ELOOP a link, EINVAL not a regular file, ...).
platform::File openReadme(const std::string &packageDirectory, const PackageDescription &package);

} // namespace sarnith::package
