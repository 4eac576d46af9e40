#include "package/Texts.h"

namespace sarnith::package {

std::string scriptErrorText(const std::string &packageName)
{
    return "There was an error while trying to create " + packageName + ".inf";
}

std::string scriptWrittenText(const std::string &packageName, const std::string &directory)
{
    return packageName + ".inf can be found in your " + directory + " directory.  Task completed successfully";
}

std::string completeDirectoryText(const std::string &directory)
{
    return "You should find them in your " + directory + " directory";
}

std::string sealErrorText(const std::string &scriptPath)
{
    return "There was an unknown error whilst attempting to encrypt " + scriptPath;
}

std::string setupProgramErrorText(const std::string &path)
{
    return "There was an error while trying to create " + path;
}

} // namespace sarnith::package
