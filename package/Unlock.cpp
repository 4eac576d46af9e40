#include "package/Unlock.h"

#include "crypto/Cryptcon.h"
#include "crypto/FileCipher.h"
#include "package/InstallScript.h"
#include "package/Marker.h"
#include "package/PackageFiles.h"
#include "platform/File.h"
#include "platform/IoError.h"

#include <filesystem>
#include <system_error>

namespace sarnith::package {

namespace {

std::string inDirectory(const std::string &directory, const std::string &name)
{
    return directory + kPathSeparator + name;
}

void requireBareName(EUnlockError::Stage stage, const char *key, const std::string &name)
{
    if (!isBareFileName(name))
        throw EUnlockError(stage, std::string("setup.ini: ") + key + " \"" + name
                                      + "\" is not a bare file name in the package directory");
}

// One decryption of the gate, its failures as the stage's error. A symbolic
// link in place of the decrypted file would carry the write out of the
// package directory: it is refused, and left as it is.
void decrypt(EUnlockError::Stage stage, const std::string &from, const std::string &to, std::string_view passPhrase)
{
    std::error_code ignored;
    if (std::filesystem::is_symlink(to, ignored))
        throw EUnlockError(stage, to + ": a symbolic link; setup writes only files of the package directory");
    try {
        crypto::decryptFile(from, to, passPhrase);
    } catch (const EInOutError &e) {
        throw EUnlockError(stage, e.Path() + ": " + e.what());
    } catch (const crypto::ECryptError &e) {
        throw EUnlockError(stage, e.what());
    }
}

} // namespace

EUnlockError::EUnlockError(Stage stage, const std::string &message) : std::runtime_error(message), FStage(stage) {}

std::string unlockedScriptPath(const std::string &packageDirectory, const PackageDescription &package)
{
    return scriptPathFor(inDirectory(packageDirectory, package.encryptedScript));
}

bool unlockSetupScript(const std::string &packageDirectory, const PackageDescription &package,
                       std::string_view passPhrase)
{
    constexpr auto stage = EUnlockError::Stage::Script;
    requireBareName(stage, "a6", package.encryptedScript);
    const std::string script = unlockedScriptPath(packageDirectory, package);
    decrypt(stage, inDirectory(packageDirectory, package.encryptedScript), script, passPhrase);
    try {
        return checkMarkerLine(script);
    } catch (const EInOutError &e) {
        throw EUnlockError(stage, e.Path() + ": " + e.what());
    } catch (const ENoScriptLine &e) {
        throw EUnlockError(stage, e.what());
    }
}

void unlockCabinet(const std::string &packageDirectory, const PackageDescription &package,
                   std::string_view passPhrase)
{
    constexpr auto stage = EUnlockError::Stage::Cabinet;
    requireBareName(stage, "a4", package.encryptedCabinet);
    requireBareName(stage, "a5", package.cabinet);
    decrypt(stage, inDirectory(packageDirectory, package.encryptedCabinet),
            inDirectory(packageDirectory, package.cabinet), passPhrase);
}

} // namespace sarnith::package
