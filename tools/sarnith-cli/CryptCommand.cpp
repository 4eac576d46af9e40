#include "Commands.h"

#include "CliSupport.h"
#include "Options.h"

#include "crypto/FileCipher.h"
#include "crypto/PassPhrase.h"
#include "platform/FileExt.h"
#include "platform/SecureZero.h"
#include "platform/Signals.h"
#include "platform/Utf8.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace {

std::string usageText(const char *command)
{
    const bool enc = !std::strcmp(command, "encrypt");
    char text[2048];
    std::snprintf(text, sizeof text,
                 "Usage: sarnith-cli %s [--pass-file PATH] FILE\n"
                 "\n"
                 "%s FILE with Blowfish in ECB mode under a pass phrase and write the result\n"
                 "to FILE with its extension replaced by \"%s\" (an existing file of that name\n"
                 "is replaced), byte for byte what the Encryption / Decryption dialog writes.\n"
                 "%s"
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
                 enc ? "The output is the input's size rounded up to a multiple of 8.\n"
                     : "The output ends in up to 7 zero bytes; a wrong pass phrase is not detected.\n");
    return text;
}

int runCryptCommand(const char *command, int argc, char **argv)
{
    sarnith::failWritesPastFileSizeLimit();
    const bool encrypting = !std::strcmp(command, "encrypt");
    const std::string usage = usageText(command);
    const auto options = parseOptions(argc, argv, {"--pass-file"}, {}, command, usage.c_str());
    if (!options)
        return 2;
    if (options->help) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    if (options->operands.size() != 1)
        return usageError(command, usage.c_str(), std::string(command) + " takes one file");
    const std::string &file = options->operands.front();

    std::string passPhrase;
    if (int status = obtainPassPhrase(options->value("--pass-file"), passPhrase); status != 0)
        return status;

    int status = 0;
    const auto problem = sarnith::crypto::checkPassPhrase(passPhrase);
    if (problem == sarnith::crypto::PassPhraseProblem::TooShort) {
        // The dialogs' "enter some more text" means nothing without a field.
        std::fprintf(stderr, "The Pass Phrase must hold %zu to %zu Characters, not %zu.\n",
                     sarnith::crypto::kMinPassPhraseCharacters, sarnith::crypto::kMaxPassPhraseCharacters,
                     sarnith::utf8Length(passPhrase));
        status = 1;
    } else if (problem != sarnith::crypto::PassPhraseProblem::None) {
        std::fprintf(stderr, "%s\n", sarnith::crypto::passPhraseProblemText(problem).c_str());
        status = 1;
    } else {
        const std::string output = sarnith::changeFileExt(file, encrypting ? ".ecf" : ".cab");
        try {
            if (encrypting)
                sarnith::crypto::encryptFile(file, output, passPhrase);
            else
                sarnith::crypto::decryptFile(file, output, passPhrase);
        } catch (const std::exception &e) {
            printCryptError(encrypting, file, e);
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
