#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sarnith::platform {

// The lines of a text whose lines end in LF or CR LF, without their ends; a
// last line without an end counts, an empty text has none.
std::vector<std::string> splitLines(std::string_view text);

// The text of `lines` with CR LF after each one, the last included: the line
// ends of the files the setup program reads.
std::string crLfText(const std::vector<std::string> &lines);

} // namespace sarnith::platform
