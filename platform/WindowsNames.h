#pragma once

#include <string>
#include <string_view>

namespace sarnith::platform {

// Windows' rules for one component of a path (a file name without
// directories), as text: the Windows programs apply them to every name they
// create, and a program on any system may check names meant for Windows.
//
// Returns "" when `name` (UTF-8) names an ordinary file in a folder on
// Windows, otherwise why it does not, in words: a reserved device name (CON,
// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, with or without
// an extension), a ":" (a stream of another file, or a drive), a character
// Windows does not allow in a name (controls, < > " / \ | ? *), a dot or
// blank at the end (Windows drops it, so the name would be another's), or
// "", "." and "..".
std::string windowsNameFault(std::string_view name);

// The form under which Windows' file systems compare `name` (UTF-8): each
// letter in upper case, so "Résumé.txt" and "RÉSUMÉ.TXT" give one key and
// name one file there. Bytes that are not UTF-8 are kept as they are. For
// programs on other systems that check names meant for Windows (built on
// POSIX; a Windows program compares with nameKey(), NameRules.h).
std::string windowsNameKey(std::string_view name);

} // namespace sarnith::platform
