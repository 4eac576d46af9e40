#include "platform/Random.h"

#include <cerrno>
#include <sys/random.h>
#include <system_error>

namespace sarnith::platform {

void systemRandomBytes(void *buffer, std::size_t size)
{
    auto *out = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        ssize_t n = ::getrandom(out, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        out += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace sarnith::platform
