#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sarnith::platform {

// The path under which the running program can always be reopened, even
// when it was started through a link or its file has since been renamed.
std::string runningExecutablePath();

// The number of bytes the program image in the file at `path` occupies, as its
// own headers describe it (ELF: the furthest of its header tables, segments
// and sections). Anything after that offset was appended to the program.
// Returns 0 when the file cannot be read or is not a program of this platform.
std::uint64_t executableImageSize(const std::string &path);
// The same for the open file `fd`.
std::uint64_t executableImageSize(int fd);

// The first `maxBytes` bytes (or fewer) of the section named `name` in the
// program image of the open file `fd`, by the image's own section table;
// none when the file is not a program of this platform or has no such
// section. A program carried inside another as data has no section there.
std::optional<std::string> executableSection(int fd, const std::string &name, std::size_t maxBytes);

} // namespace sarnith::platform
