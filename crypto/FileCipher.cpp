#include "crypto/FileCipher.h"

#include "crypto/Blowunit.h"
#include "crypto/EcbFileRun.h"
#include "platform/FileExt.h"

namespace sarnith::crypto {

static void fileRun(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase,
                    bool encrypting, const EcbFileRunOptions &options = {})
{
    // The key is checked before any file is opened.
    TBlowFish cipher;
    cipher.SetKey(passPhrase);
    cipher.SetupKey();
    ecbFileRun(cipher, encrypting, inputPath, outputPath, options);
}

void encryptFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase)
{
    fileRun(inputPath, outputPath, passPhrase, true);
}

void encryptFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase,
                 const EcbFileRunOptions &options)
{
    fileRun(inputPath, outputPath, passPhrase, true, options);
}

void decryptFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase)
{
    fileRun(inputPath, outputPath, passPhrase, false);
}

void decryptFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase,
                 const EcbFileRunOptions &options)
{
    fileRun(inputPath, outputPath, passPhrase, false, options);
}

void decryptFile(const platform::File &input, platform::File &output, std::string_view passPhrase)
{
    TBlowFish cipher;
    cipher.SetKey(passPhrase);
    cipher.SetupKey();
    ecbFileRun(cipher, false, input, output);
}

std::string encryptedPath(const std::string &inputPath)
{
    return platform::changeFileExt(inputPath, ".ecf");
}

std::string decryptedPath(const std::string &inputPath)
{
    return platform::changeFileExt(inputPath, ".cab");
}

} // namespace sarnith::crypto
