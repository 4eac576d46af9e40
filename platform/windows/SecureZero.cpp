#include "platform/SecureZero.h"

#include <windows.h>

namespace sarnith::platform {

void secureZero(void *data, std::size_t size)
{
    if (size)
        SecureZeroMemory(data, size);
}

} // namespace sarnith::platform
