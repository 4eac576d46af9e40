#include "package/Texts.h"

#include <cctype>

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

std::string generalErrorText(const std::string &text)
{
    // A byte outside ASCII ends a character that is, in a path, almost surely a letter.
    const unsigned char last = text.empty() ? 0 : static_cast<unsigned char>(text.back());
    return last >= 0x80 || std::isalnum(last) ? text + "." : text;
}

std::string setupProgramErrorText(const std::string &path)
{
    return "There was an error while trying to create " + path;
}

std::string packageFaultText(const std::string &directory, const std::string &fault)
{
    return "The package in " + directory + " would not install: " + fault
           + ".\n\nGo back to Step 3? Choose No to keep the package as it is.";
}

std::string packageFaultLine(const std::string &directory, const std::string &fault)
{
    return "The package in " + directory + " would not install: " + fault + "; its files are kept as written.";
}

} // namespace sarnith::package
