#include "package/DistributionPackage.h"

#include "package/PackageDescription.h"
#include "package/ResourceWriter.h"
#include "package/ScriptNames.h"
#include "package/Sealing.h"
#include "package/SetupScript.h"

namespace sarnith::package {

void DistributionPackage::checkScriptNames() const
{
    package::checkScriptNames(packageName, installDirectory, fileNames);
}

void DistributionPackage::writeScript() const
{
    checkScriptNames();
    saveSetupScript(composeSetupScript(packageName, installDirectory, fileNames), scriptPath());
}

void DistributionPackage::writeDescription() const
{
    writePackageDescription(outputDirectory,
                            describePackage(packageName, title, description, readme, installDirectory));
}

void DistributionPackage::sealScript(std::string_view passPhrase) const
{
    sealSetupScript(outputDirectory, packageName, passPhrase);
}

bool DistributionPackage::writeSetupProgram(std::span<const unsigned char> image) const
{
    return writeResourceFile(image, setupProgramPath());
}

std::string DistributionPackage::scriptPath() const
{
    return packagePath(outputDirectory, packageName, kScriptExt);
}

std::string DistributionPackage::setupProgramPath() const
{
    return package::setupProgramPath(outputDirectory);
}

std::vector<std::string> DistributionPackage::distributedFiles() const
{
    return package::distributedFiles(packageName, readme);
}

} // namespace sarnith::package
