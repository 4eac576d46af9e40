#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

// The formats are C99's everywhere: on Windows the build uses mingw-w64's
// own printf family (%zu and the like), which the compiler checks as gnu_printf.
#ifdef __MINGW32__
#define SARNITH_PRINTF gnu_printf
#else
#define SARNITH_PRINTF printf
#endif

namespace sarnith::platform {

// `text` made safe to print on a terminal, for every name or message that
// carries bytes from outside (a stored file name, a path): C0 controls (line
// breaks and tabs included), DEL and the C1 controls U+0080 to U+009F become
// '?', and so does every byte that is not part of well-formed UTF-8 (a raw
// 0x9B is CSI to some terminals). An escape sequence loses its ESC and is
// printed as plain text.
std::string printableText(std::string_view text);
// printableText() between double quotes: a name in the middle of a sentence.
std::string quotedName(std::string_view name);

// The one way a message that carries outside text is put together for a
// terminal, with printf's conversions: `format` is our own text, whose line
// breaks end its lines; every "%s" argument is outside text (a name, a path,
// a system's reason), shown through printableText, so that a line break
// inside a name is a '?' and one record stays one line. Numbers are ours.
// Our own text is filtered too, keeping its line breaks; own text of several
// lines is printed as a format or piece by piece, never as a "%s" argument.
std::string formatMessage(const char *format, ...) __attribute__((format(SARNITH_PRINTF, 1, 2)));
std::string formatMessageV(const char *format, std::va_list arguments);

// formatMessage() written to `to` at once, and flushed.
void printMessage(std::FILE *to, const char *format, ...) __attribute__((format(SARNITH_PRINTF, 2, 3)));
void printMessageV(std::FILE *to, const char *format, std::va_list arguments);

} // namespace sarnith::platform
