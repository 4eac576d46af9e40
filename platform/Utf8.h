#pragma once

#include <cstddef>
#include <string_view>

namespace sarnith {

// True when `text` is well-formed UTF-8 (no overlong forms or surrogates).
bool isValidUtf8(std::string_view text);

// The number of characters (code points) of UTF-8 text: every byte that does
// not continue a sequence starts one.
std::size_t utf8Length(std::string_view text);

} // namespace sarnith
