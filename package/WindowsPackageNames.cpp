#include "package/WindowsPackageNames.h"

#include "package/DistributionPackage.h"
#include "package/InstallPlan.h"
#include "package/PackageFiles.h"
#include "platform/PrintableText.h"
#include "platform/WindowsNames.h"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sarnith::package {

namespace {

// Each part's key followed by a "\", which no Windows name holds: the key of
// a directory is a prefix of the keys of everything in it.
std::string directoryKey(const std::vector<std::string> &parts)
{
    std::string key;
    for (const std::string &part : parts)
        key += platform::windowsNameKey(part) + '\\';
    return key;
}

std::string shownPath(const InstallPlan &plan, const InstallFile &file)
{
    return platform::printableText(windowsDirectoryPath(plan, file.directory) + '\\' + std::string(plan.name(file)));
}

} // namespace

std::string windowsPackageFileProblem(const std::string &name)
{
    const std::string fault = platform::windowsNameFault(name);
    return fault.empty() ? fault : platform::quotedName(name) + ": " + fault;
}

std::string windowsDistributionProblem(const DistributionPackage &package)
{
    for (const char *extension : {kEncryptedScriptExt, kCabinetExt, kEncryptedCabinetExt})
        if (const std::string problem = windowsPackageFileProblem(package.packageName + extension); !problem.empty())
            return "a package file cannot be opened on Windows: " + problem;
    if (const std::string problem = windowsPackageFileProblem(package.readme); !problem.empty())
        return "the readme cannot be opened on Windows: " + problem;
    std::vector<std::string> parts;
    try {
        parts = installDirectoryParts(package.installDirectory);
    } catch (const InstallError &e) {
        return e.what();
    }
    for (const std::string &part : parts)
        if (const std::string fault = platform::windowsNameFault(part); !fault.empty())
            return "the install directory cannot be made on Windows: " + platform::quotedName(part) + ": " + fault;
    std::unordered_map<std::string, const std::string *> names;
    for (const std::string &name : package.fileNames) {
        if (const std::string fault = platform::windowsNameFault(name); !fault.empty())
            return platform::quotedName(name) + " cannot be installed on Windows: " + fault;
        const auto [earlier, added] = names.emplace(platform::windowsNameKey(name), &name);
        if (!added && *earlier->second != name)
            return platform::quotedName(*earlier->second) + " and " + platform::quotedName(name)
                   + " are one file on Windows, which ignores case in names: one would replace the other";
    }
    return {};
}

std::string windowsDirectoryPath(const InstallPlan &plan, std::size_t index)
{
    std::string path = kWindowsInstallRoot;
    for (const std::string &part : plan.directories[index])
        path += '\\' + part;
    return path;
}

std::string windowsPlanProblem(const InstallPlan &plan)
{
    std::unordered_set<std::string> directories; // every directory and each above it, as keys
    for (std::size_t index = 0; index < plan.directories.size(); ++index) {
        const auto &parts = plan.directories[index];
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (const std::string fault = platform::windowsNameFault(parts[i]); !fault.empty())
                return "the install directory " + platform::printableText(windowsDirectoryPath(plan, index))
                       + " cannot be made on Windows: " + platform::quotedName(parts[i]) + ": " + fault;
            directories.insert(
                directoryKey(std::vector<std::string>(parts.begin(), parts.begin() + std::ptrdiff_t(i) + 1)));
        }
    }
    std::unordered_map<std::string, const InstallFile *> files;
    for (const InstallFile &file : plan.files) {
        if (const std::string fault = platform::windowsNameFault(plan.name(file)); !fault.empty())
            return shownPath(plan, file) + " cannot be installed on Windows: " + fault;
        const std::string key =
            directoryKey(plan.directories[file.directory]) + platform::windowsNameKey(plan.name(file)) + '\\';
        if (directories.count(key))
            return shownPath(plan, file)
                   + " would be installed on Windows under the name of a directory the "
                     "script installs into (Windows ignores case in names)";
        const auto [earlier, added] = files.emplace(key, &file);
        if (!added && plan.name(*earlier->second) != plan.name(file))
            return shownPath(plan, *earlier->second) + " and " + platform::quotedName(plan.name(file))
                   + " are one file on Windows, which ignores case in names: one would replace the other";
    }
    return {};
}

} // namespace sarnith::package
