#include "package/CabinetDecryption.h"

#include "cabinet/CabinetFormat.h"
#include "crypto/FileCipher.h"
#include "platform/File.h"
#include "platform/IoError.h"

#include <cstdint>

namespace sarnith::package {

namespace {

// By its header alone: a cabinet cut short by one byte is still somebody's
// cabinet, and decrypting it would destroy it.
bool beginsLikeCabinet(const platform::File &file)
{
    std::uint8_t head[cabinet::format::kHeaderSize];
    const std::size_t length = file.readAt(head, sizeof head, 0);
    return cabinet::format::beginsLikeCabinet(head, length);
}

bool namedAsEncryptedCabinet(const std::string &path)
{
    const std::string name = platform::fileNamePart(path);
    if (name.size() < 4)
        return false;
    std::string extension = name.substr(name.size() - 4);
    for (char &c : extension)
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return extension == ".ecf";
}

} // namespace

DecryptionRefusal::DecryptionRefusal(Kind kind, std::string path, const std::string &message)
    : std::runtime_error(message), FKind(kind), FPath(std::move(path))
{
}

bool readsAsCabinet(const std::string &path)
{
    try {
        // Only a regular file: a FIFO is refused without waiting on it.
        return beginsLikeCabinet(platform::File::openRegular(path, platform::File::Access::Read));
    } catch (const platform::IoError &) {
        return false;
    }
}

DecryptionResult decryptCabinetFile(const std::string &inputPath, const std::string &outputPath,
                                    std::string_view passPhrase, const CipherProgress &progress)
{
    crypto::EcbFileRunOptions options;
    bool outputIsCabinet = false;
    DecryptionResult result;
    // The input is judged by the descriptor the run reads, so what was
    // checked is what would be decrypted.
    options.beforeOutput = [&](const platform::File &input) {
        if (beginsLikeCabinet(input))
            throw DecryptionRefusal(DecryptionRefusal::Kind::InputIsCabinet, inputPath,
                                    inputPath + " is already a cabinet; it is not encrypted");
        outputIsCabinet = readsAsCabinet(outputPath);
    };
    options.acceptResult = [&](std::span<const std::uint8_t> head, std::uint64_t size) {
        result.readsAsCabinet = cabinet::format::readsAsCabinet(head.data(), head.size(), size);
        if (outputIsCabinet && !result.readsAsCabinet)
            throw DecryptionRefusal(DecryptionRefusal::Kind::ResultIsNoCabinet, outputPath,
                                    inputPath + " does not decrypt to a cabinet under this pass phrase; the cabinet "
                                        + outputPath + " is left as it was");
    };
    options.progress = progress;
    crypto::decryptFile(inputPath, outputPath, passPhrase, options);
    return result;
}

std::optional<std::string> decryptionWarning(const std::string &inputPath, const std::string &outputPath,
                                             const DecryptionResult &result)
{
    if (result.readsAsCabinet || !namedAsEncryptedCabinet(inputPath))
        return std::nullopt;
    return outputPath + " does not read as a cabinet: the pass phrase may not be the one " + inputPath
           + " was encrypted with. The file is kept, since any file may be encrypted.";
}

} // namespace sarnith::package
