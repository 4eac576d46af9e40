#include "Commands.h"

#include "CliSupport.h"
#include "Progress.h"

#include "crypto/FileCipher.h"
#include "crypto/PassPhrase.h"
#include "package/CabinetDecryption.h"
#include "platform/File.h"
#include "platform/SecureZero.h"
#include "platform/Signals.h"
#include "platform/Utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

const sarnith::cli::OptionRow kCryptOptions[] = {
    {"pass-file", 0, "PATH", false,
     "read the pass phrase from the first line of PATH (the\n"
     "line end, \"\\n\" or \"\\r\\n\", is not part of it); otherwise\n"
     "it is asked for on the terminal, without echo. It holds\n"
     "16 to 56 characters; its UTF-8 bytes, at most 65, are\n"
     "the key. It is never taken from the command line."},
};

// Encrypt and decrypt differ in three sentences of their help.
#define SARNITH_CRYPT_DESCRIPTION(verb, extension, output)                                                             \
    verb " FILE with Blowfish in ECB mode under a pass phrase and write the result\n"                                  \
         "to FILE with its extension replaced by \"" extension "\", byte for byte what the\n"                          \
         "Encryption / Decryption dialog writes. The result is written beside that file\n"                             \
         "and replaces it when complete: a link there is replaced, never written through.\n" output                    \
         "A FILE that already has that extension is transformed in place.\n"

const char kEncryptDescription[] =
    SARNITH_CRYPT_DESCRIPTION("Encrypt", ".ecf", "The output is the input's size rounded up to a multiple of 8.\n");
const char kDecryptDescription[] =
    SARNITH_CRYPT_DESCRIPTION("Decrypt", ".cab",
                              "The output ends in up to 7 zero bytes. A FILE that begins like a cabinet\n"
                              "(a cabinet cut short included) is refused, and an existing cabinet is only\n"
                              "replaced by a result that reads as a cabinet. A FILE named .ecf whose result\n"
                              "does not read as a cabinet (a wrong pass phrase, most likely) gets a warning\n"
                              "and exit status 1; the result is kept, since any file may be encrypted.\n");
#undef SARNITH_CRYPT_DESCRIPTION

const char kCryptNotes[] = "Exit status: 0 on success, 1 when the run fails, 2 for a usage error.\n";

class Crypt : public sarnith::cli::Command {
public:
    explicit Crypt(bool encrypting) : FEncrypting(encrypting) {}
    void declare(sarnith::cli::CommandLine &line) override { line.value("pass-file", FPassFile); }
    int run(const sarnith::cli::CommandLine &line) override;

private:
    bool FEncrypting;
    std::optional<std::string> FPassFile;
};

int Crypt::run(const sarnith::cli::CommandLine &line)
{
    sarnith::platform::failWritesPastFileSizeLimit();
    const bool encrypting = FEncrypting;
    const std::string &file = line.operands().front();
    std::string passPhrase;
    if (int status = sarnith::cli::obtainPassPhrase(FPassFile, passPhrase); status != 0)
        return status;

    int status = 0;
    const auto problem = sarnith::crypto::checkPassPhrase(passPhrase);
    if (problem == sarnith::crypto::PassPhraseProblem::TooShort) {
        // The dialogs' "enter some more text" means nothing without a field.
        sarnith::cli::say(stderr, "The Pass Phrase must hold %zu to %zu Characters, not %zu.\n",
                          sarnith::crypto::kMinPassPhraseCharacters, sarnith::crypto::kMaxPassPhraseCharacters,
                          sarnith::platform::utf8Length(passPhrase));
        status = 1;
    } else if (problem != sarnith::crypto::PassPhraseProblem::None) {
        sarnith::cli::say(stderr, "%s\n", sarnith::crypto::passPhraseProblemText(problem).c_str());
        status = 1;
    } else {
        const std::string output =
            encrypting ? sarnith::crypto::encryptedPath(file) : sarnith::crypto::decryptedPath(file);
        sarnith::cli::TerminalProgress progress;
        const std::string label = (encrypting ? "Encrypting " : "Decrypting ") + sarnith::platform::fileNamePart(file);
        sarnith::crypto::EcbFileRunOptions options;
        if (progress.active())
            options.progress = [&](std::uint64_t written, std::uint64_t total) {
                progress.show(label, written, total);
            };
        try {
            if (encrypting) {
                sarnith::crypto::encryptFile(file, output, passPhrase, options);
            } else {
                const auto result = sarnith::package::decryptCabinetFile(file, output, passPhrase, options.progress);
                progress.clear();
                // Kept, since any file may be encrypted; but a script must not
                // take garbage for the cabinet it asked for.
                if (const auto warning = sarnith::package::decryptionWarning(file, output, result)) {
                    sarnith::cli::say(stderr, "sarnith-cli: warning: %s\n", warning->c_str());
                    status = 1;
                }
            }
        } catch (const sarnith::package::DecryptionRefusal &e) {
            progress.clear();
            if (e.kind() == sarnith::package::DecryptionRefusal::Kind::InputIsCabinet)
                sarnith::cli::say(stderr, "%s\n", e.what());
            else
                sarnith::cli::printCryptError(encrypting, file, e);
            status = 1;
        } catch (const std::exception &e) {
            progress.clear();
            sarnith::cli::printCryptError(encrypting, file, e);
            status = 1;
        }
    }
    sarnith::platform::secureZero(passPhrase);
    return status;
}

} // namespace

namespace sarnith::cli {

const CommandRow encryptCommand = {
    "encrypt",
    "encrypt a file into <name>.ecf under a pass phrase",
    kCryptOptions,
    "FILE",
    kEncryptDescription,
    kCryptNotes,
    1,
    1,
    "one FILE expected",
    [] { return std::unique_ptr<Command>(new Crypt(true)); },
};

const CommandRow decryptCommand = {
    "decrypt",
    "decrypt a file into <name>.cab under a pass phrase",
    kCryptOptions,
    "FILE",
    kDecryptDescription,
    kCryptNotes,
    1,
    1,
    "one FILE expected",
    [] { return std::unique_ptr<Command>(new Crypt(false)); },
};

} // namespace sarnith::cli
