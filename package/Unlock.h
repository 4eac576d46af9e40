#pragma once

#include "package/PackageDescription.h"
#include "platform/Directory.h"
#include "platform/File.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::package {

// A decryption of setup's gate that failed: the encrypted file missing or
// unreadable, the decrypted one not writable, a decrypted script without a
// line, a key the cipher refuses, or a file name from setup.ini that is not a
// bare name in the package directory. The gate answers each stage with its
// own message, so the error says which one failed.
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
// read-only, regular files only. Each decrypted file is written to a new file
// created exclusively under a hidden name and then renamed over its name
// (a hard link, a symbolic link or a file at that name is replaced, never
// written through; a directory there fails the stage). Where the package
// directory can be written, the decrypted files stay beside the package, as
// the end user expects; where it cannot (a CD, a read-only share), they go to
// a private directory (mode 0700) in the temporary directory, which the gate
// removes, with what it wrote there, when it is destroyed.
class PackageGate {
public:
    enum class Placement {
        BesidePackage, // the package directory when it can be written, else private
        Private,       // always a private directory (nothing is left behind)
    };

    PackageGate(std::string packageDirectory, PackageDescription package,
                Placement placement = Placement::BesidePackage);
    ~PackageGate();
    PackageGate(const PackageGate &) = delete;
    PackageGate &operator=(const PackageGate &) = delete;

    // The first half: decrypts the encrypted setup script (a6) into the setup
    // script named after it (".inf") and answers whether its first line is
    // the marker line, the only proof that `passPhrase` (its UTF-8 bytes are
    // the key) is right. The decrypted script stays, garbled or not. Throws
    // UnlockError (Stage::Script); may be called again after a failure.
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
    // halves that made them; they stay open as long as the gate lives.
    const platform::File &script() const { return FScript; }
    const platform::File &cabinet() const { return FCabinet; }
    // Their names (the setup script's name and a5) and where they lie, for
    // messages and for the script's own look-up of its cabinet by name.
    std::string scriptName() const;
    const std::string &cabinetName() const { return FPackage.cabinet; }
    std::string scriptPath() const;
    std::string cabinetPath() const;

    // True when the decrypted files went to a private directory.
    bool inPrivateDirectory() const { return FPrivate; }
    // The directory holding the decrypted files ("" before the first one).
    const std::string &decryptedDirectory() const { return FOutput.path(); }

    const PackageDescription &package() const { return FPackage; }
    const std::string &packageDirectory() const { return FPackageDirectory; }

private:
    // Decrypts `from` in the package directory into `to` in the output
    // directory, returning the new file, open.
    platform::File decrypt(UnlockError::Stage stage, const std::string &from, const std::string &to,
                           std::string_view passPhrase);
    const platform::Directory &packageDirectoryHandle(UnlockError::Stage stage);
    void chooseOutput(UnlockError::Stage stage);
    void removePrivateDirectory() noexcept;

    struct Written {
        std::string name;
        platform::FileIdentity identity;
    };

    std::string FPackageDirectory;
    PackageDescription FPackage;
    Placement FPlacement;
    platform::Directory FPackageHandle;
    platform::Directory FOutput;
    bool FPrivate = false;
    platform::FileIdentity FPrivateIdentity;
    std::vector<Written> FWritten; // in the private directory only
    platform::File FScript;
    platform::File FCabinet;
    bool FMatched = false;
};

} // namespace sarnith::package
