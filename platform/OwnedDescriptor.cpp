#include "platform/OwnedDescriptor.h"

#include <unistd.h>

#include <utility>

namespace sarnith::platform {

OwnedDescriptor::~OwnedDescriptor()
{
    if (FFd >= 0)
        ::close(FFd);
}

OwnedDescriptor::OwnedDescriptor(OwnedDescriptor &&other) noexcept
    : FFd(std::exchange(other.FFd, -1)), FPath(std::move(other.FPath))
{
}

OwnedDescriptor &OwnedDescriptor::operator=(OwnedDescriptor &&other) noexcept
{
    if (this != &other) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = std::exchange(other.FFd, -1);
        FPath = std::move(other.FPath);
    }
    return *this;
}

} // namespace sarnith::platform
