#pragma once

#include "package/PackageDescription.h"
#include "platform/Directory.h"
#include "platform/File.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::package {

// A decryption of setup's gate that failed: the encrypted file missing or
// unreadable, larger than what it decrypts to can be, the decrypted one not
// writable, a decrypted script without a line, a key the cipher refuses, or
// a file name from setup.ini that setup does not take (fileNameProblem). The
// gate answers each stage with its own message, so the error says which one
// failed; its text names the cause and the file, for the command line.
class UnlockError : public std::runtime_error {
public:
    enum class Stage {
        Script,
        Cabinet
    };

    UnlockError(Stage stage, const std::string &message);

    Stage stage() const { return FStage; }

private:
    Stage FStage;
};

// setup's gate: decrypts the package's setup script and cabinet and holds
// both open, so that what it proved is exactly what is installed.
//
// The package directory is opened once; the encrypted files are read from it
// read-only, regular files only, and nothing is ever written there. The
// decrypted files are secrets in the clear: they go to a private directory
// (mode 0700) that the gate makes in the temporary directory, each made new
// under a hidden name and renamed into place, and the gate removes them and
// the directory, each only while it is still the one it made, when it is
// destroyed or told to (removeDecrypted). Each decryption writes no more than
// what it decrypts to can be: a setup script up to kMaxScriptBytes, a
// cabinet up to the length its decrypted header states and one block.
class PackageGate {
public:
    PackageGate(std::string packageDirectory, PackageDescription package);
    ~PackageGate();
    PackageGate(const PackageGate &) = delete;
    PackageGate &operator=(const PackageGate &) = delete;

    // The first half: decrypts the encrypted setup script (a6) into the setup
    // script named after it (".inf") and answers whether its first line is
    // the marker line, the only proof that `passPhrase` (its UTF-8 bytes are
    // the key) is right. Throws UnlockError (Stage::Script); may be called
    // again after a failure.
    bool unlockSetupScript(std::string_view passPhrase);

    // The second half, once the pass phrase has matched: decrypts the
    // encrypted cabinet (a4) into the cabinet (a5). Throws UnlockError
    // (Stage::Cabinet), also when called before a match.
    void unlockCabinet(std::string_view passPhrase);

    // True once both halves have succeeded: script() and cabinet() are what
    // the install engine takes.
    bool unlocked() const { return FMatched && FCabinet.isOpen(); }

    // The decrypted files, held open for reading (read them at an offset:
    // the descriptors' positions are not theirs to rely on). Valid after the
    // halves that made them, until removeDecrypted.
    const platform::File &script() const { return FScript; }
    const platform::File &cabinet() const { return FCabinet; }
    // Their names (the setup script's name and a5), and the paths that name
    // them in messages: the package directory and the file each stands for.
    std::string scriptName() const;
    const std::string &cabinetName() const { return FPackage.cabinet; }
    std::string scriptPath() const;
    std::string cabinetPath() const;

    // The private directory holding the decrypted files: "" before the
    // first decryption and once removed.
    std::string decryptedDirectory() const;

    // Closes the decrypted files and removes them and the private directory
    // (each only while it is the one made). Nothing is unlocked afterwards.
    void removeDecrypted() noexcept;

    const PackageDescription &package() const { return FPackage; }
    const std::string &packageDirectory() const { return FPackageDirectory; }

private:
    // How many bytes of the open encrypted file a decryption reads; throws
    // UnlockError to refuse the file.
    using Bound = std::function<std::uint64_t(const platform::File &input, std::string_view passPhrase)>;

    // Decrypts `from` in the package directory into `to` in the private
    // directory, returning the new file, open and named for messages.
    platform::File decrypt(UnlockError::Stage stage, const std::string &from, const std::string &to,
                           std::string_view passPhrase, const Bound &bound);
    const platform::Directory &packageDirectoryHandle(UnlockError::Stage stage);
    void makePrivateDirectory(UnlockError::Stage stage);
    std::uint64_t cabinetBound(const platform::File &input, std::string_view passPhrase) const;
    std::string inPackage(const std::string &name) const;

    struct Written {
        std::string name;
        platform::FileIdentity identity;
    };

    std::string FPackageDirectory;
    PackageDescription FPackage;
    platform::Directory FPackageHandle;
    platform::Directory FPrivate;
    platform::FileIdentity FPrivateIdentity;
    std::vector<Written> FWritten;
    platform::File FScript;
    platform::File FCabinet;
    bool FMatched = false;
};

} // namespace sarnith::package
