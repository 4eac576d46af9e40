#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sarnith::platform {

// The length of the well-formed UTF-8 sequence that begins at byte `i` of
// `text` (1 to 4), its code point in `codePoint`; 0 when none begins there.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i, std::uint32_t &codePoint);

// True when `text` is well-formed UTF-8 (no overlong forms or surrogates).
bool isValidUtf8(std::string_view text);

// The number of characters (code points) of UTF-8 text: every byte that does
// not continue a sequence starts one.
std::size_t utf8Length(std::string_view text);

// Latin-1 to UTF-8: every byte is the code point of the same value. Names and
// texts in a one-byte code page become valid text this way.
std::string latin1ToUtf8(std::string_view bytes);

} // namespace sarnith::platform
