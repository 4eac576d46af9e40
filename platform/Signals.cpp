#include "platform/Signals.h"

#include <csignal>

namespace sarnith {

void failWritesPastFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace sarnith
