#include "crypto/FileCipher.h"

#include "crypto/Blowunit.h"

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

} // namespace sarnith::crypto
