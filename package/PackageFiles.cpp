#include "package/PackageFiles.h"

#include "platform/File.h"
#include "platform/FileExt.h"

namespace sarnith::package {

std::string packagePath(const std::string &directory, const std::string &name, const std::string &ext)
{
    return directory + kPathSeparator + name + ext;
}

std::string descriptionPath(const std::string &directory)
{
    return directory + kPathSeparator + kDescriptionFileName;
}

std::string setupProgramPath(const std::string &directory)
{
    return directory + kPathSeparator + kSetupProgramFileName;
}

std::string encryptedScriptPath(const std::string &scriptPath)
{
    return changeFileExt(scriptPath, kEncryptedScriptExt);
}

std::string scriptPathFor(const std::string &encryptedScriptPath)
{
    return changeFileExt(encryptedScriptPath, kScriptExt);
}

std::vector<std::string> distributedFiles(const std::string &name, const std::string &readme)
{
    return {name + kEncryptedScriptExt, name + kEncryptedCabinetExt, kSetupProgramListedName, kDescriptionFileName,
            readme};
}

} // namespace sarnith::package
