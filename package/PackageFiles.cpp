#include "package/PackageFiles.h"

#include "platform/File.h"
#include "platform/FileExt.h"

namespace sarnith::package {

std::string packagePath(const std::string &directory, const std::string &name, const std::string &ext)
{
    return directory + platform::kPathSeparator + name + ext;
}

std::string descriptionPath(const std::string &directory)
{
    return directory + platform::kPathSeparator + kDescriptionFileName;
}

std::string setupProgramPath(const std::string &directory)
{
    return directory + platform::kPathSeparator + kSetupProgramFileName;
}

std::string encryptedScriptPath(const std::string &scriptPath)
{
    return platform::changeFileExt(scriptPath, kEncryptedScriptExt);
}

std::string scriptPathFor(const std::string &encryptedScriptPath)
{
    return platform::changeFileExt(encryptedScriptPath, kScriptExt);
}

std::vector<std::string> distributedFiles(const std::string &name, const std::string &readme)
{
    return {name + kEncryptedScriptExt, name + kEncryptedCabinetExt, kSetupProgramListedName, kDescriptionFileName,
            readme};
}

} // namespace sarnith::package
