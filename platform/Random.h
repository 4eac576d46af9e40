#pragma once

#include <cstddef>

namespace sarnith::platform {

// Fills `buffer` with bytes from the operating system's random source
// (getrandom); throws std::system_error when the source fails.
void systemRandomBytes(void *buffer, std::size_t size);

} // namespace sarnith::platform
