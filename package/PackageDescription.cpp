#include "package/PackageDescription.h"

#include "package/PackageFiles.h"
#include "package/ProfileStrings.h"
#include "platform/IoError.h"
#include "platform/ReplacingFile.h"

#include <array>

namespace sarnith::package {

namespace {

// The keys by the order of PackageDescription's members.
constexpr std::array<const char *, 7> kKeys = {"a1", "a2", "a3", "a4", "a5", "a6", "a7"};

std::array<std::string PackageDescription::*, 7> members()
{
    return {&PackageDescription::title,           &PackageDescription::description,
            &PackageDescription::readme,          &PackageDescription::encryptedCabinet,
            &PackageDescription::cabinet,         &PackageDescription::encryptedScript,
            &PackageDescription::installDirectory};
}

} // namespace

PackageDescription describePackage(const std::string &name, const std::string &title, const std::string &description,
                                   const std::string &readme, const std::string &installDirectory)
{
    return {title,
            description,
            readme,
            name + kEncryptedCabinetExt,
            name + kCabinetExt,
            name + kEncryptedScriptExt,
            installDirectory};
}

void writePackageDescription(const std::string &directory, const PackageDescription &values)
{
    const std::string path = descriptionPath(directory);
    try {
        platform::ReplacingFile file(path);
        file.write("[" + std::string(kDescriptionSection) + "]\r\n");
        file.commit();
    } catch (const platform::IoError &e) {
        throw platform::IoError(e.code(), path, "Cannot create file " + path);
    }
    const auto fields = members();
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        writeProfileString(path, kDescriptionSection, kKeys[i], values.*fields[i]);
}

PackageDescription readPackageDescription(const std::string &directory)
{
    const std::vector<std::string_view> keys(kKeys.begin(), kKeys.end());
    const auto found = readProfileStrings(descriptionPath(directory), kDescriptionSection, keys);
    PackageDescription values;
    values.title = kDefaultTitle;
    values.installDirectory = kDefaultInstallDirectoryShown;
    const auto fields = members();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (found[i])
            values.*fields[i] = *found[i];
    return values;
}

} // namespace sarnith::package
