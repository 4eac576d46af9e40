#include "package/PackageDescription.h"

#include "package/InstallScript.h"
#include "package/PackageFiles.h"
#include "package/ProfileStrings.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/PrintableText.h"
#include "platform/ReplacingFile.h"

#include <array>
#include <cerrno>
#include <strings.h>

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

PackageDescription loadPackageDescription(const std::string &directory)
{
    const std::string path = descriptionPath(directory);
    const platform::File file = platform::File::openRegular(path, platform::File::Access::Read);
    if (file.size() > kMaxDescriptionBytes)
        throw platform::IoError(platform::IoOperation::Read, EFBIG, path);
    const std::vector<std::string_view> keys(kKeys.begin(), kKeys.end());
    const auto found = readProfileStrings(file, kDescriptionSection, keys);
    PackageDescription values;
    values.title = kDefaultTitle;
    values.installDirectory = kDefaultInstallDirectoryShown;
    const auto fields = members();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (found[i])
            values.*fields[i] = *found[i];
    return values;
}

PackageDescription readPackageDescription(const std::string &directory)
{
    try {
        return loadPackageDescription(directory);
    } catch (const platform::IoError &) {
        PackageDescription defaults;
        defaults.title = kDefaultTitle;
        defaults.installDirectory = kDefaultInstallDirectoryShown;
        return defaults;
    }
}

namespace {

bool sameName(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::string fileNameProblem(const PackageDescription &package, PackageFileKey key)
{
    struct Named {
        PackageFileKey key;
        const char *label;
        const std::string &name;
    };
    const Named named[] = {
        {PackageFileKey::Readme, "a3", package.readme},
        {PackageFileKey::EncryptedCabinet, "a4", package.encryptedCabinet},
        {PackageFileKey::Cabinet, "a5", package.cabinet},
        {PackageFileKey::EncryptedScript, "a6", package.encryptedScript},
    };
    const Named &self = named[static_cast<std::size_t>(key)];
    const std::string &name = self.name;
    if (key == PackageFileKey::Readme && name.empty())
        return {};
    const std::string said = std::string("setup.ini: ") + self.label + " " + platform::quotedName(name);
    if (!isBareFileName(name))
        return said + " is not a bare file name in the package directory";
    if (sameName(name, kSetupProgramFileName))
        return said + " is the name of the package's setup program";
    if (sameName(name, kDescriptionFileName))
        return said + " is the name of the package description";
    const std::string script = scriptPathFor(package.encryptedScript);
    if (sameName(name, script))
        return said
               + (key == PackageFileKey::EncryptedScript ? " is the name of the setup script it decrypts to"
                                                         : " is the name of the setup script a6 decrypts to");
    // A readme that shares a name is the one refused: it is only not shown.
    for (const Named &other : named)
        if (other.key != key && (key == PackageFileKey::Readme || other.key != PackageFileKey::Readme)
            && sameName(name, other.name))
            return said + " is also the name that " + other.label + " gives";
    return {};
}

} // namespace sarnith::package
