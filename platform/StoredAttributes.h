#pragma once

#include <cstdint>

namespace sarnith::platform {

// Gives the open file `fd` the attributes a cabinet stored for it (the kAttr*
// bits of DosAttributes.h), as far as this system keeps them. POSIX: a
// read-only file loses its write permissions; "hidden" is a name beginning
// with "." there, not an attribute. Windows: the read-only and hidden
// attributes. Returns 0, or the system's error code.
int applyStoredAttributes(int fd, std::uint16_t attributes);

} // namespace sarnith::platform
