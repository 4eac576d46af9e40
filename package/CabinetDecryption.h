#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sarnith::package {

// A decryption refused so that no cabinet is lost: its input already reads
// as a cabinet (so it is not encrypted), or its result does not while the
// file it would replace does. Nothing was written; every file stays as it was.
class DecryptionRefusal : public std::runtime_error {
public:
    enum class Kind {
        InputIsCabinet,
        ResultIsNoCabinet
    };

    DecryptionRefusal(Kind kind, std::string path, const std::string &message);

    Kind kind() const { return FKind; }
    // The file kept: the input, or the cabinet the result would have replaced.
    const std::string &path() const { return FPath; }

private:
    Kind FKind;
    std::string FPath;
};

// True when the file at `path` begins like a cabinet: its signature and
// fixed header check out. A cabinet cut short still does; a missing or
// unreadable file does not.
bool readsAsCabinet(const std::string &path);

// What a decryption wrote: whether the result reads as a whole cabinet (its
// header checks out and the length it states fits).
struct DecryptionResult {
    bool readsAsCabinet = false;
};

// Bytes written so far and the input's size, as a run goes.
using CipherProgress = std::function<void(std::uint64_t written, std::uint64_t total)>;

// The decryption of the Encryption / Decryption dialog and the command line:
// crypto::decryptFile, except that it never destroys a cabinet. An input that
// begins like a cabinet is refused before anything is written; when the
// output begins like a cabinet, the result replaces it only if it reads as a
// cabinet too. Both refusals throw DecryptionRefusal; every other file
// decrypts as before, written beside its target and renamed over it.
DecryptionResult decryptCabinetFile(const std::string &inputPath, const std::string &outputPath,
                                    std::string_view passPhrase, const CipherProgress &progress = {});

// The warning for a finished decryption whose input was named as an
// encrypted cabinet (".ecf", in any case) but whose result does not read as a
// cabinet: most likely a wrong pass phrase. The file is kept, since any file
// may be encrypted. Nothing when there is nothing to warn of.
std::optional<std::string> decryptionWarning(const std::string &inputPath, const std::string &outputPath,
                                             const DecryptionResult &result);

} // namespace sarnith::package
