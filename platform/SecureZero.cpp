#include "platform/SecureZero.h"

#include <string.h>

namespace sarnith::platform {

void secureZero(void *data, std::size_t size)
{
    if (size)
        explicit_bzero(data, size);
}

} // namespace sarnith::platform
