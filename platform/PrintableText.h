#pragma once

#include <string>
#include <string_view>

namespace sarnith {

// `text` made safe to print on a terminal, for every name or message that
// carries bytes from outside (a stored file name, a path): C0 controls, DEL
// and the C1 controls U+0080 to U+009F become '?', and so does every byte
// that is not part of well-formed UTF-8 (a raw 0x9B is CSI to some
// terminals). An escape sequence loses its ESC and is printed as plain text.
std::string printableText(std::string_view text);

} // namespace sarnith
