#pragma once

#include "package/PackageDescription.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace sarnith::package {

// A decryption of setup's gate that failed: the encrypted file missing or
// unreadable, the decrypted one not writable, a decrypted script without a
// line, a key the cipher refuses, or a file name from setup.ini that is not a
// bare name in the package directory. The gate answers each stage with its
// own message, so the error says which one failed.
class EUnlockError : public std::runtime_error {
public:
    enum class Stage { Script, Cabinet };

    EUnlockError(Stage stage, const std::string &message);

    Stage WhichStage() const { return FStage; }

private:
    Stage FStage;
};

// The first half of the gate: decrypts the encrypted setup script (a6) into
// the setup script named after it, both in `packageDirectory`, and answers
// whether its first line is the marker line, the only proof that
// `passPhrase` (its UTF-8 bytes are the key) is right. The decrypted script
// stays, garbled or not. Throws EUnlockError (Stage::Script).
bool unlockSetupScript(const std::string &packageDirectory, const PackageDescription &package,
                       std::string_view passPhrase);

// The second half, once the pass phrase has matched: decrypts the encrypted
// cabinet (a4) into the cabinet (a5), both in `packageDirectory`. Throws
// EUnlockError (Stage::Cabinet).
void unlockCabinet(const std::string &packageDirectory, const PackageDescription &package,
                   std::string_view passPhrase);

// The setup script that unlockSetupScript writes: `packageDirectory` + "/" +
// a6 with its extension changed to ".inf".
std::string unlockedScriptPath(const std::string &packageDirectory, const PackageDescription &package);

} // namespace sarnith::package
