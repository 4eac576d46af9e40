#include "platform/HelperPrograms.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace sarnith::platform {

namespace {

bool isRegularFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string runningProgramDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    const std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string helperProgramPath(const std::string &name, const std::string &programDirectory)
{
    const std::string directory = programDirectory.empty() ? runningProgramDirectory() : programDirectory;
    // PREFIX/bin/ -> PREFIX/libexec/sarnith/
    const std::string bin = directory.substr(0, directory.empty() ? 0 : directory.size() - 1);
    const std::string prefix = bin.substr(0, bin.find_last_of('/') + 1);
    const std::string installed = prefix + "libexec/sarnith/" + name;
    if (isRegularFile(installed))
        return installed;
    const std::string beside = directory + name;
    if (isRegularFile(beside))
        return beside;
    return installed;
}

std::string selfExtractorStubPath(const std::string &currentDirectory, const std::string &programDirectory)
{
    const std::string here = currentDirectory + "/extract.exe";
    if (isRegularFile(here))
        return here;
    const std::string helper = helperProgramPath("extract.exe", programDirectory);
    return isRegularFile(helper) ? helper : here;
}

std::string windowsSelfExtractorStubPath(const std::string &programDirectory)
{
    return helperProgramPath(kWindowsStubName, programDirectory);
}

std::string windowsSetupProgramPath(const std::string &programDirectory)
{
    return helperProgramPath(kWindowsSetupName, programDirectory);
}

} // namespace sarnith::platform
