#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sarnith {

// `text` made safe to print on a terminal, for every name or message that
// carries bytes from outside (a stored file name, a path): C0 controls (line
// breaks and tabs included), DEL and the C1 controls U+0080 to U+009F become
// '?', and so does every byte that is not part of well-formed UTF-8 (a raw
// 0x9B is CSI to some terminals). An escape sequence loses its ESC and is
// printed as plain text.
std::string printableText(std::string_view text);

// The one way a message that carries outside text is put together for a
// terminal: `format` is our own text, whose line breaks end its lines; each
// "%s" in it takes the next of `outside`, shown through printableText, so
// that a line break inside a name is a '?' and one record stays one line.
// "%%" is a "%". Our own text is filtered too (keeping its line breaks).
std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> outside);

// formatMessage() written to `to` at once, and flushed.
void printMessage(std::FILE *to, std::string_view format, std::initializer_list<std::string_view> outside);

} // namespace sarnith
