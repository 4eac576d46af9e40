#include "package/Unlock.h"

#include "crypto/Cryptcon.h"
#include "crypto/FileCipher.h"
#include "package/InstallScript.h"
#include "package/Marker.h"
#include "package/PackageFiles.h"
#include "platform/IoError.h"

#include <cerrno>
#include <unistd.h>

namespace sarnith::package {

namespace {

constexpr char kPrivatePrefix[] = "sarnith-setup-";

void requireBareName(UnlockError::Stage stage, const char *key, const std::string &name)
{
    if (!isBareFileName(name))
        throw UnlockError(stage, std::string("setup.ini: ") + key + " \"" + name
                                     + "\" is not a bare file name in the package directory");
}

[[noreturn]] void rethrowAs(UnlockError::Stage stage, const platform::IoError &e)
{
    throw UnlockError(stage, e.path() + ": " + e.what());
}

// A package directory that refuses a new file for these reasons is one the
// end user cannot write to; anything else (a full disk) is a failure.
bool cannotWrite(int error)
{
    return error == EROFS || error == EACCES || error == EPERM;
}

} // namespace

UnlockError::UnlockError(Stage stage, const std::string &message) : std::runtime_error(message), FStage(stage) {}

PackageGate::PackageGate(std::string packageDirectory, PackageDescription package, Placement placement)
    : FPackageDirectory(std::move(packageDirectory)), FPackage(std::move(package)), FPlacement(placement)
{
}

PackageGate::~PackageGate()
{
    FScript = platform::File();
    FCabinet = platform::File();
    removePrivateDirectory();
}

std::string PackageGate::scriptName() const
{
    return scriptPathFor(FPackage.encryptedScript);
}

std::string PackageGate::scriptPath() const
{
    return FOutput.isOpen() ? FOutput.pathOf(scriptName()) : scriptName();
}

std::string PackageGate::cabinetPath() const
{
    return FOutput.isOpen() ? FOutput.pathOf(cabinetName()) : cabinetName();
}

const platform::Directory &PackageGate::packageDirectoryHandle(UnlockError::Stage stage)
{
    if (!FPackageHandle.isOpen()) {
        try {
            FPackageHandle = platform::Directory::open(FPackageDirectory);
        } catch (const platform::IoError &e) {
            rethrowAs(stage, e);
        }
    }
    return FPackageHandle;
}

void PackageGate::chooseOutput(UnlockError::Stage stage)
{
    if (FOutput.isOpen())
        return;
    const platform::Directory &package = packageDirectoryHandle(stage);
    try {
        if (FPlacement == Placement::BesidePackage) {
            // A trial file tells whether the end user can write here; it goes at once.
            std::string trial;
            try {
                platform::File probe = package.createHidden("sarnith-setup", trial);
                const platform::FileIdentity identity = platform::identityOf(probe);
                probe = platform::File();
                package.removeIfSame(trial, identity);
                FOutput = package.duplicate();
                return;
            } catch (const platform::IoError &e) {
                if (!cannotWrite(e.code()))
                    throw;
            }
        }
        FOutput = platform::Directory::makePrivate(kPrivatePrefix);
        FPrivate = true;
        FPrivateIdentity = FOutput.identity();
    } catch (const platform::IoError &e) {
        rethrowAs(stage, e);
    }
}

platform::File PackageGate::decrypt(UnlockError::Stage stage, const std::string &from, const std::string &to,
                                    std::string_view passPhrase)
{
    chooseOutput(stage);
    std::string hidden;
    platform::FileIdentity identity;
    try {
        platform::File input = packageDirectoryHandle(stage).openRegular(from);
        platform::File output = FOutput.createHidden(to, hidden, 0644);
        identity = platform::identityOf(output);
        try {
            crypto::decryptFile(input, output, passPhrase);
            // Replaces a file or link at `to`; a directory there refuses.
            FOutput.rename(hidden, to);
        } catch (...) {
            FOutput.removeIfSame(hidden, identity);
            throw;
        }
        if (FPrivate)
            FWritten.push_back({to, identity});
        return output;
    } catch (const platform::IoError &e) {
        rethrowAs(stage, e);
    } catch (const crypto::CryptError &e) {
        throw UnlockError(stage, e.what());
    }
}

bool PackageGate::unlockSetupScript(std::string_view passPhrase)
{
    constexpr auto stage = UnlockError::Stage::Script;
    requireBareName(stage, "a6", FPackage.encryptedScript);
    FMatched = false;
    FCabinet = platform::File();
    FScript = decrypt(stage, FPackage.encryptedScript, scriptName(), passPhrase);
    try {
        FMatched = checkMarkerLine(FScript);
    } catch (const platform::IoError &e) {
        rethrowAs(stage, e);
    } catch (const NoScriptLine &e) {
        throw UnlockError(stage, e.what());
    }
    return FMatched;
}

void PackageGate::unlockCabinet(std::string_view passPhrase)
{
    constexpr auto stage = UnlockError::Stage::Cabinet;
    if (!FMatched)
        throw UnlockError(stage, "the setup script has not been unlocked");
    requireBareName(stage, "a4", FPackage.encryptedCabinet);
    requireBareName(stage, "a5", FPackage.cabinet);
    FCabinet = decrypt(stage, FPackage.encryptedCabinet, FPackage.cabinet, passPhrase);
}

void PackageGate::removePrivateDirectory() noexcept
{
    if (!FPrivate || !FOutput.isOpen())
        return;
    for (const Written &file : FWritten)
        FOutput.removeIfSame(file.name, file.identity);
    FWritten.clear();
    // Only the directory this gate made, and only while it is still that one.
    const std::string path = FOutput.path();
    FOutput = platform::Directory();
    try {
        const platform::Directory parent = platform::Directory::open(platform::directoryPart(path));
        parent.removeIfSame(platform::fileNamePart(path), FPrivateIdentity, true);
    } catch (const platform::IoError &) {
        // Left behind in the temporary directory, readable by nobody else.
    }
}

} // namespace sarnith::package
