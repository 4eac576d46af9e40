#include "package/CabinetDecryption.h"

#include "cabinet/CabinetFormat.h"
#include "crypto/FileCipher.h"
#include "platform/File.h"
#include "platform/IoError.h"

#include <cstdint>

namespace sarnith::package {

namespace {

bool holdsCabinet(const platform::File &file)
{
    std::uint8_t head[cabinet::format::kHeaderSize];
    const std::size_t length = file.readAt(head, sizeof head, 0);
    return cabinet::format::readsAsCabinet(head, length, file.size());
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
        return holdsCabinet(platform::File::openRegular(path, platform::File::Access::Read));
    } catch (const platform::IoError &) {
        return false;
    }
}

void decryptCabinetFile(const std::string &inputPath, const std::string &outputPath, std::string_view passPhrase)
{
    crypto::EcbFileRunOptions options;
    // The input is judged by the descriptor the run reads, so what was
    // checked is what would be decrypted.
    options.beforeOutput = [&](const platform::File &input) {
        if (holdsCabinet(input))
            throw DecryptionRefusal(DecryptionRefusal::Kind::InputIsCabinet, inputPath,
                                    inputPath + " is already a cabinet; it is not encrypted");
        return readsAsCabinet(outputPath);
    };
    options.acceptResult = [&](std::span<const std::uint8_t> head, std::uint64_t size) {
        if (!cabinet::format::readsAsCabinet(head.data(), head.size(), size))
            throw DecryptionRefusal(DecryptionRefusal::Kind::ResultIsNoCabinet, outputPath,
                                    inputPath + " does not decrypt to a cabinet under this pass phrase; the cabinet "
                                        + outputPath + " is left as it was");
    };
    crypto::decryptFile(inputPath, outputPath, passPhrase, options);
}

} // namespace sarnith::package
