#include "crypto/FileCipher.h"

#include "crypto/Blowunit.h"
#include "platform/FileExt.h"

#include <memory>

namespace sarnith::crypto {

static std::unique_ptr<TBlowFish> fileCipher(const std::string &inputPath, const std::string &outputPath,
                                             std::string_view passPhrase)
{
    auto cipher = std::make_unique<TBlowFish>();
    cipher->SetInputType(TSourceType::SourceFile);
    cipher->SetInputFilePath(inputPath);
    cipher->SetOutputFilePath(outputPath);
    cipher->SetKey(passPhrase);
    cipher->SetCipherMode(TCipherMode::ECBMode);
    return cipher;
}

void encryptFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase)
{
    fileCipher(inputPath, outputPath, passPhrase)->Encrypt(false);
}

void decryptFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase)
{
    fileCipher(inputPath, outputPath, passPhrase)->Decrypt(false);
}

std::string encryptedPath(const std::string &inputPath)
{
    return changeFileExt(inputPath, ".ecf");
}

std::string decryptedPath(const std::string &inputPath)
{
    return changeFileExt(inputPath, ".cab");
}

} // namespace sarnith::crypto
