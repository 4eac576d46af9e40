#pragma once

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

// True when the file at `path` reads as a cabinet: its header checks out and
// the length it states fits the file. A missing or unreadable file does not.
bool readsAsCabinet(const std::string &path);

// The decryption of the Encryption / Decryption dialog and the command line:
// crypto::decryptFile, except that it never destroys a cabinet. An input that
// already reads as a cabinet is refused before anything is written; when the
// output exists and reads as a cabinet, the result is written beside it and
// replaces it only if it reads as a cabinet too. Both refusals throw
// DecryptionRefusal; every other file decrypts as before.
void decryptCabinetFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase);

} // namespace sarnith::package
