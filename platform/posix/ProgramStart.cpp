#include "platform/ProgramStart.h"

#include "platform/Signals.h"

namespace sarnith::platform {

void startCommandLineProgram()
{
    failWritesPastFileSizeLimit();
}

std::string commandName(const char *argv0, const std::string &fallback)
{
    const std::string name = argv0 && *argv0 ? argv0 : fallback;
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace sarnith::platform
