#pragma once

#include "crypto/EcbFileRun.h"

#include <string>
#include <string_view>

namespace sarnith::platform {
class File;
}

namespace sarnith::crypto {

// What every dialog of the system does to encrypt or decrypt a package file:
// a fresh TBlowFish in ECB mode over the file, the pass phrase as the key,
// the key schedule built afresh, the file run of EcbFileRun.h (large chunks,
// every core, the output replaced only when complete).
// Errors (IoError for files, CryptError for a refused key) reach the
// caller unchanged.
void encryptFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase);
void decryptFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase);
// The same with the run's checks of its input and result and its progress
// (EcbFileRunOptions).
void encryptFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase,
                 const EcbFileRunOptions &options);
void decryptFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase,
                 const EcbFileRunOptions &options);
// The same decryption between two files held open (EcbFileRun.h).
void decryptFile(const platform::File &input, platform::File &output, std::string_view passPhrase);

// The file an encryption or decryption of `inputPath` writes: the same path
// with its extension replaced by ".ecf" or ".cab". A file that already has
// that extension names itself, and the run transforms it in place.
std::string encryptedPath(const std::string &inputPath);
std::string decryptedPath(const std::string &inputPath);

} // namespace sarnith::crypto
