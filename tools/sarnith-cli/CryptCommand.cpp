#include "Commands.h"
#include "CommandLine.h"

#include "CliSupport.h"

#include "crypto/FileCipher.h"
#include "crypto/PassPhrase.h"
#include "platform/SecureZero.h"
#include "platform/Signals.h"
#include "platform/Utf8.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

void printUsage(FILE *to, const char *command)
{
    const bool enc = !std::strcmp(command, "encrypt");
    sarnith::cli::say(to,
                 "Usage: sarnith-cli %s [--pass-file PATH] FILE\n"
                 "\n"
                 "%s FILE with Blowfish in ECB mode under a pass phrase and write the result\n"
                 "to FILE with its extension replaced by \"%s\" (an existing file of that name\n"
                 "is replaced), byte for byte what the Encryption / Decryption dialog writes.\n"
                 "%s\n"
                 "A FILE that already has that extension is transformed in place.\n"
                 "\n"
                 "The pass phrase holds 16 to 56 characters; its UTF-8 bytes, at most 65, are\n"
                 "the key. It is never taken from the command line:\n"
                 "  --pass-file PATH   read it from the first line of PATH (the line end,\n"
                 "                     \"\\n\" or \"\\r\\n\", is not part of it)\n"
                 "  (otherwise)        ask for it on the terminal, without echo\n"
                 "  -h, --help         show this help\n"
                 "\n"
                 "Exit status: 0 on success, 1 when the run fails, 2 for a usage error.\n",
                 command, enc ? "Encrypt" : "Decrypt", enc ? ".ecf" : ".cab",
                 enc ? "The output is the input's size rounded up to a multiple of 8."
                     : "The output ends in up to 7 zero bytes; a wrong pass phrase is not detected.");
}

int runCryptCommand(const char *command, int argc, char **argv)
{
    sarnith::failWritesPastFileSizeLimit();
    const bool encrypting = !std::strcmp(command, "encrypt");
    std::string passFile, file;
    bool havePassFile = false, haveFile = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            printUsage(stdout, command);
            return 0;
        }
        if (arg == "--pass-file" || arg.rfind("--pass-file=", 0) == 0) {
            if (arg == "--pass-file") {
                if (i + 1 >= argc) {
                    sarnith::cli::say(stderr, "sarnith-cli: --pass-file needs a path\n");
                    return 2;
                }
                passFile = argv[++i];
            } else {
                passFile = arg.substr(std::strlen("--pass-file="));
            }
            havePassFile = true;
        } else if (arg == "--") {
            if (i + 1 < argc && !haveFile) {
                file = argv[++i];
                haveFile = true;
            }
            if (i + 1 < argc) {
                sarnith::cli::say(stderr, "sarnith-cli: %s takes one file\n", command);
                return 2;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            sarnith::cli::say(stderr, "sarnith-cli: unknown option '%s'\n\n", arg.c_str());
            printUsage(stderr, command);
            return 2;
        } else if (haveFile) {
            sarnith::cli::say(stderr, "sarnith-cli: %s takes one file\n", command);
            return 2;
        } else {
            file = arg;
            haveFile = true;
        }
    }
    if (!haveFile) {
        printUsage(stderr, command);
        return 2;
    }

    std::string passPhrase;
    if (int status = sarnith::cli::obtainPassPhrase(havePassFile ? std::optional<std::string>(passFile) : std::nullopt,
                                                    passPhrase);
        status != 0)
        return status;

    int status = 0;
    const auto problem = sarnith::crypto::checkPassPhrase(passPhrase);
    if (problem == sarnith::crypto::PassPhraseProblem::TooShort) {
        // The dialogs' "enter some more text" means nothing without a field.
        sarnith::cli::say(stderr, "The Pass Phrase must hold %zu to %zu Characters, not %zu.\n",
                     sarnith::crypto::kMinPassPhraseCharacters, sarnith::crypto::kMaxPassPhraseCharacters,
                     sarnith::utf8Length(passPhrase));
        status = 1;
    } else if (problem != sarnith::crypto::PassPhraseProblem::None) {
        sarnith::cli::say(stderr, "%s\n", sarnith::crypto::passPhraseProblemText(problem).c_str());
        status = 1;
    } else {
        const std::string output =
            encrypting ? sarnith::crypto::encryptedPath(file) : sarnith::crypto::decryptedPath(file);
        try {
            if (encrypting)
                sarnith::crypto::encryptFile(file, output, passPhrase);
            else
                sarnith::crypto::decryptFile(file, output, passPhrase);
        } catch (const std::exception &e) {
            sarnith::cli::printCryptError(encrypting, file, e);
            status = 1;
        }
    }
    sarnith::secureZero(passPhrase);
    return status;
}

} // namespace

int runEncryptCommand(int argc, char **argv)
{
    return runCryptCommand("encrypt", argc, argv);
}

int runDecryptCommand(int argc, char **argv)
{
    return runCryptCommand("decrypt", argc, argv);
}
