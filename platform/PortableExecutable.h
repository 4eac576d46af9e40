#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sarnith::platform {

// Windows programs (PE images) read as data, on any system: a program made
// for Windows end users is checked where it is made.

// The first `maxBytes` bytes (or fewer) of the section named `name` (at most
// 8 bytes, as a program's section table holds names) in the PE image of the
// open file `fd`, by the image's own section table; none when the file is
// not a PE image or has no such section, or when the table points outside
// the file.
std::optional<std::string> peSection(int fd, std::string_view name, std::size_t maxBytes);

} // namespace sarnith::platform
