#include "platform/UserAccount.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace sarnith::platform {

bool runningAsAdministrator()
{
    return ::geteuid() == 0;
}

std::string homeDirectory()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

std::string systemInstallRoot()
{
    return runningAsAdministrator() ? "/" : homeDirectory();
}

} // namespace sarnith::platform
