#include "platform/ProgramStart.h"

#include "platform/ExecutableImage.h"
#include "platform/File.h"

#include <windows.h>

namespace sarnith::platform {

void startCommandLineProgram()
{
    // Our messages are UTF-8; a console shows them in its own code page otherwise.
    SetConsoleOutputCP(CP_UTF8);
}

std::string commandName(const char *, const std::string &fallback)
{
    const std::string name = fileNamePart(runningExecutablePath());
    return name.empty() ? fallback : name;
}

} // namespace sarnith::platform
