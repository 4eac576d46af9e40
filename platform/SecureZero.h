#pragma once

#include <cstddef>
#include <string>

namespace sarnith::platform {

// Overwrites memory with zero bytes in a way the compiler may not drop, for
// keys and key schedules that are about to be released.
void secureZero(void *data, std::size_t size);

// Zeroes a string's characters in place; the string keeps its length.
inline void secureZero(std::string &text)
{
    secureZero(text.data(), text.size());
}

} // namespace sarnith::platform
