#pragma once

// What the Windows implementations of platform/ share: UTF-8 inside,
// UTF-16 at the Win32 API; the C runtime's descriptors (which the core
// passes around as int) over Win32 handles; Win32 errors as errno values,
// so that messages read as on POSIX.

#include <windows.h>

#include <string>
#include <string_view>

namespace sarnith::platform::windows {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring wideText(std::string_view utf8);
std::string utf8Text(std::wstring_view wide);

// A path for the wide-character file calls: made absolute and given the
// "\\?\" prefix when it is too long for the plain form.
std::wstring widePath(const std::string &path);

// The errno value that stands for a Win32 error code.
int errnoOf(DWORD error);

// The Win32 handle behind descriptor `fd`; INVALID_HANDLE_VALUE when none.
HANDLE handleOf(int fd);

// A descriptor that owns `handle` (closing it closes the handle); -1, with
// the handle closed, when the runtime has no descriptor left.
int adoptHandle(HANDLE handle);

} // namespace sarnith::platform::windows
