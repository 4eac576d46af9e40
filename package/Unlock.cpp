#include "package/Unlock.h"

#include "cabinet/CabinetFormat.h"
#include "crypto/Blowunit.h"
#include "crypto/Cryptcon.h"
#include "crypto/FileCipher.h"
#include "package/InstallPlan.h"
#include "package/Marker.h"
#include "package/PackageFiles.h"
#include "platform/IoError.h"
#include "platform/PrintableText.h"
#include "platform/SecureZero.h"

#include <cerrno>
#include <cstring>

namespace sarnith::package {

namespace {

constexpr char kPrivatePrefix[] = "sarnith-setup-";

std::string shown(const std::string &name)
{
    return platform::printableText(name);
}

void requireTaken(UnlockError::Stage stage, const PackageDescription &package, PackageFileKey key)
{
    if (const std::string problem = fileNameProblem(package, key); !problem.empty())
        throw UnlockError(stage, problem);
}

constexpr std::uint64_t wholeBlocks(std::uint64_t size)
{
    return (size + 7) / 8 * 8;
}

} // namespace

UnlockError::UnlockError(Stage stage, const std::string &message) : std::runtime_error(message), FStage(stage) {}

PackageGate::PackageGate(std::string packageDirectory, PackageDescription package)
    : FPackageDirectory(std::move(packageDirectory)), FPackage(std::move(package))
{
}

PackageGate::~PackageGate()
{
    removeDecrypted();
}

std::string PackageGate::inPackage(const std::string &name) const
{
    return FPackageDirectory.empty() ? name : FPackageDirectory + platform::kPathSeparator + name;
}

std::string PackageGate::scriptName() const
{
    return scriptPathFor(FPackage.encryptedScript);
}

std::string PackageGate::scriptPath() const
{
    return inPackage(scriptName());
}

std::string PackageGate::cabinetPath() const
{
    return inPackage(cabinetName());
}

std::string PackageGate::decryptedDirectory() const
{
    return FPrivate.isOpen() ? FPrivate.path() : std::string();
}

const platform::Directory &PackageGate::packageDirectoryHandle(UnlockError::Stage stage)
{
    if (!FPackageHandle.isOpen()) {
        try {
            FPackageHandle = platform::Directory::open(FPackageDirectory);
        } catch (const platform::IoError &e) {
            throw UnlockError(stage, "cannot open the package directory " + shown(FPackageDirectory) + ": "
                                         + platform::errnoText(e.code()));
        }
    }
    return FPackageHandle;
}

void PackageGate::makePrivateDirectory(UnlockError::Stage stage)
{
    if (FPrivate.isOpen())
        return;
    try {
        FPrivate = platform::Directory::makePrivate(kPrivatePrefix);
        FPrivateIdentity = FPrivate.identity();
    } catch (const platform::IoError &e) {
        throw UnlockError(stage, "cannot make a private folder for the decrypted files in "
                                     + shown(platform::temporaryDirectory()) + ": " + platform::errnoText(e.code()));
    }
}

platform::File PackageGate::decrypt(UnlockError::Stage stage, const std::string &from, const std::string &to,
                                    std::string_view passPhrase, const Bound &bound)
{
    const platform::Directory &package = packageDirectoryHandle(stage);
    const std::string where = shown(FPackageDirectory.empty() ? "." : FPackageDirectory);
    platform::File input;
    try {
        input = package.openRegular(from);
    } catch (const platform::IoError &e) {
        if (e.code() == ENOENT)
            throw UnlockError(stage, shown(from) + " is missing from " + where);
        throw UnlockError(stage, "cannot read " + shown(from) + " in " + where + ": " + platform::errnoText(e.code()));
    }
    crypto::EcbFileRunOptions options;
    try {
        options.limit = bound(input, passPhrase);
    } catch (const platform::IoError &e) {
        throw UnlockError(stage, "cannot read " + shown(from) + " in " + where + ": " + platform::errnoText(e.code()));
    }
    makePrivateDirectory(stage);
    std::string hidden;
    platform::FileIdentity identity;
    try {
        platform::File output = FPrivate.createHidden(to, hidden);
        identity = platform::identityOf(output);
        try {
            crypto::decryptFile(input, output, passPhrase, options);
            FPrivate.rename(hidden, to);
        } catch (...) {
            FPrivate.removeIfSame(hidden, identity);
            throw;
        }
        FWritten.push_back({to, identity});
        // Named for messages by what it stands for: the package's file.
        return platform::File::duplicateRegular(output.handle(), inPackage(to));
    } catch (const platform::IoError &e) {
        if (e.path() == input.path())
            throw UnlockError(stage,
                              "cannot read " + shown(from) + " in " + where + ": " + platform::errnoText(e.code()));
        throw UnlockError(stage, "cannot write the decrypted " + shown(to) + " into " + shown(FPrivate.path()) + ": "
                                     + platform::errnoText(e.code()));
    } catch (const crypto::CryptError &e) {
        throw UnlockError(stage, e.what());
    }
}

bool PackageGate::unlockSetupScript(std::string_view passPhrase)
{
    constexpr auto stage = UnlockError::Stage::Script;
    requireTaken(stage, FPackage, PackageFileKey::EncryptedScript);
    FMatched = false;
    FCabinet = platform::File();
    const std::string &name = FPackage.encryptedScript;
    FScript = decrypt(stage, name, scriptName(), passPhrase, [&](const platform::File &input, std::string_view) {
        if (input.size() > kMaxScriptBytes)
            throw UnlockError(stage, shown(name) + " is too large for a setup script");
        return input.size();
    });
    try {
        FMatched = checkMarkerLine(FScript);
    } catch (const platform::IoError &e) {
        throw UnlockError(stage,
                          "cannot read the decrypted setup script: " + std::string(platform::errnoText(e.code())));
    } catch (const NoScriptLine &) {
        throw UnlockError(stage, shown(name) + " decrypts to an empty setup script");
    }
    return FMatched;
}

std::uint64_t PackageGate::cabinetBound(const platform::File &input, std::string_view passPhrase) const
{
    constexpr auto stage = UnlockError::Stage::Cabinet;
    const std::string &name = FPackage.encryptedCabinet;
    const std::uint64_t size = input.size();
    std::uint8_t head[wholeBlocks(cabinet::format::kHeaderSize)] = {};
    const bool whole = input.readAt(head, sizeof head, 0) >= cabinet::format::kHeaderSize;
    crypto::TBlowFish cipher;
    try {
        cipher.SetKey(passPhrase);
        cipher.SetupKey();
    } catch (const crypto::CryptError &e) {
        throw UnlockError(stage, e.what());
    }
    cipher.decipherEcb(head, sizeof head);
    const bool plausible = whole && cabinet::format::plausibleHeader(head);
    const std::uint64_t stated = plausible ? cabinet::format::statedLength(head) : 0;
    platform::secureZero(head, sizeof head);
    if (!plausible)
        throw UnlockError(stage, shown(name) + " does not decrypt to a cabinet under this pass phrase");
    if (size < stated)
        throw UnlockError(stage, shown(name) + " decrypts to the first " + std::to_string(size)
                                     + " bytes of a cabinet of " + std::to_string(stated) + ": the file is truncated");
    // The cabinet's stated length and one block: what the encryption of that
    // cabinet can be, and all that is ever written of it.
    const std::uint64_t fits = wholeBlocks(stated) + 8;
    if (size > fits)
        throw UnlockError(stage, shown(name) + " holds " + std::to_string(size) + " bytes, more than the cabinet of "
                                     + std::to_string(stated) + " bytes it decrypts to and one block");
    return size;
}

void PackageGate::unlockCabinet(std::string_view passPhrase)
{
    constexpr auto stage = UnlockError::Stage::Cabinet;
    if (!FMatched)
        throw UnlockError(stage, "the setup script has not been unlocked");
    // The file written first: a name it shares is told as its own.
    requireTaken(stage, FPackage, PackageFileKey::Cabinet);
    requireTaken(stage, FPackage, PackageFileKey::EncryptedCabinet);
    FCabinet = decrypt(stage, FPackage.encryptedCabinet, FPackage.cabinet, passPhrase,
                       [this](const platform::File &input, std::string_view key) { return cabinetBound(input, key); });
}

void PackageGate::removeDecrypted() noexcept
{
    FMatched = false;
    FScript = platform::File();
    FCabinet = platform::File();
    if (!FPrivate.isOpen())
        return;
    for (const Written &file : FWritten)
        FPrivate.removeIfSame(file.name, file.identity);
    FWritten.clear();
    // Only the directory this gate made, and only while it is still that one.
    const std::string path = FPrivate.path();
    FPrivate = platform::Directory();
    try {
        const platform::Directory parent = platform::Directory::open(platform::directoryPart(path));
        parent.removeIfSame(platform::fileNamePart(path), FPrivateIdentity, true);
    } catch (const platform::IoError &) {
        // Left behind in the temporary directory, readable by nobody else.
    }
}

} // namespace sarnith::package
