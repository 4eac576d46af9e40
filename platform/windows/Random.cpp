#include "platform/Random.h"

#include <windows.h>

#include <bcrypt.h>
#include <system_error>

namespace sarnith::platform {

void systemRandomBytes(void *buffer, std::size_t size)
{
    auto *out = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ULONG piece = static_cast<ULONG>(size < (1u << 30) ? size : (1u << 30));
        const NTSTATUS status = BCryptGenRandom(nullptr, out, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0)
            throw std::system_error(EIO, std::generic_category(), "BCryptGenRandom");
        out += piece;
        size -= piece;
    }
}

} // namespace sarnith::platform
