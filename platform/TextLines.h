#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sarnith {

// The lines of a text whose lines end in LF or CR LF, without their ends; a
// last line without an end counts, an empty text has none.
std::vector<std::string> splitLines(std::string_view text);

} // namespace sarnith
