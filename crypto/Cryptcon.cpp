#include "crypto/Cryptcon.h"

#include "platform/File.h"
#include "platform/Random.h"
#include "platform/SecureZero.h"

#include <algorithm>
#include <cstring>

namespace sarnith::crypto {

TCrypto::TCrypto(platform::TComponent *owner, std::uint8_t blockSize)
    : platform::TComponent(owner), FBlockSize(blockSize)
{
    if (blockSize == 0 || blockSize > kMaxBlockSize || kChunkSize % blockSize != 0)
        throw std::invalid_argument("unsupported cipher block size");
}

TCrypto::~TCrypto()
{
    platform::secureZero(FKey);
    platform::secureZero(FFeedback, sizeof FFeedback);
    platform::secureZero(FWorkBuffer, sizeof FWorkBuffer);
    platform::secureZero(FWorkBlock, sizeof FWorkBlock);
}

void TCrypto::SetKey(std::string_view key)
{
    // Wipe the old key first: assigning may move the text to a new buffer.
    platform::secureZero(FKey);
    FKey.assign(key);
}

void TCrypto::GenerateIV()
{
    // 93 printable characters, "!" to "}"; bytes of 186 and above are drawn
    // again so that every character is equally likely.
    constexpr unsigned kFirst = 33, kCount = 93, kLimit = 2 * kCount;
    std::string iv;
    iv.reserve(FBlockSize);
    std::uint8_t pool[64];
    while (iv.size() < FBlockSize) {
        platform::systemRandomBytes(pool, sizeof pool);
        for (std::uint8_t byte : pool) {
            if (byte < kLimit && iv.size() < FBlockSize)
                iv.push_back(static_cast<char>(kFirst + byte % kCount));
        }
    }
    platform::secureZero(pool, sizeof pool);
    FIVector = std::move(iv);
}

void TCrypto::LoadIV()
{
    if (FIVector.empty())
        GenerateIV();
    // A value shorter than a block leaves the rest of the register zero.
    std::memset(FFeedback, 0, FBlockSize);
    std::memcpy(FFeedback, FIVector.data(), std::min<std::size_t>(FIVector.size(), FBlockSize));
    FFeedbackLoaded = true;
}

void TCrypto::Begin(bool Resume)
{
    const bool chained = FCipherMode == TCipherMode::CBCMode || FCipherMode == TCipherMode::CFBMode;
    if (!Resume) {
        SetupKey();
        FHaveSchedule = true;
        if (chained)
            LoadIV();
        return;
    }
    if (!FHaveSchedule)
        throw CryptError("A run can only be resumed after a run that set up the key");
    if (chained && !FFeedbackLoaded)
        LoadIV();
}

void TCrypto::LoadWorkBuffer(const std::uint8_t *data, std::size_t length)
{
    // After a file run InputArray points at the work buffer itself.
    if (length)
        std::memmove(FWorkBuffer, data, length);
}

static void checkBufferRun(std::int64_t length, const void *input, const void *output)
{
    if (length < 0 || length > static_cast<std::int64_t>(TCrypto::kChunkSize))
        throw CryptError("The input of one run must hold 0 to 4096 bytes");
    if (length > 0 && (!input || !output))
        throw CryptError("The input or output buffer of the run is missing");
}

void TCrypto::Encrypt(bool Resume)
{
    Run(true, Resume);
}

void TCrypto::Decrypt(bool Resume)
{
    Run(false, Resume);
}

void TCrypto::Run(bool encrypting, bool Resume)
{
    switch (FInputType) {
    case TSourceType::SourceFile:
        Begin(Resume);
        if (encrypting)
            EncryptFile();
        else
            DecryptFile();
        return;
    case TSourceType::SourceByteArray:
        checkBufferRun(FInputLength, FInputArray, FOutputArray);
        Begin(Resume);
        LoadWorkBuffer(FInputArray, static_cast<std::size_t>(FInputLength));
        break;
    case TSourceType::SourceString:
        if (!encrypting) {
            // Strings are only ever encrypted: nothing is produced.
            Begin(Resume);
            return;
        }
        checkBufferRun(static_cast<std::int64_t>(FInputString.size()), FInputString.data(), FOutputArray);
        Begin(Resume);
        FInputLength = static_cast<std::int32_t>(FInputString.size());
        LoadWorkBuffer(reinterpret_cast<const std::uint8_t *>(FInputString.data()), FInputString.size());
        break;
    }
    if (encrypting)
        EncipherData();
    else
        DecipherData();
}

bool TCrypto::PrepareData()
{
    if (FInputLength < 0 || FInputLength > static_cast<std::int32_t>(kChunkSize))
        throw CryptError("The input of one run must hold 0 to 4096 bytes");
    if (FCipherMode != TCipherMode::CFBMode) {
        while (FInputLength % FBlockSize != 0)
            FWorkBuffer[FInputLength++] = 0;
    }
    if (FInputLength > 0 && !FOutputArray)
        throw CryptError("The output buffer of the run is missing");
    return FInputLength > 0;
}

// CFB with full-block feedback; a short last segment shifts the register by
// its length, so that a resumed run carries on from it.
static void cfbRun(TCrypto &cipher, std::uint8_t *feedback, const std::uint8_t *in, std::uint8_t *out,
                   std::size_t length, bool encrypting)
{
    const std::size_t B = cipher.BlockSize();
    std::uint8_t *block = cipher.WorkBlock();
    std::uint8_t segment[TCrypto::kMaxBlockSize];
    for (std::size_t off = 0; off < length;) {
        const std::size_t n = std::min(B, length - off);
        std::memcpy(block, feedback, B);
        cipher.EncipherBlock();
        if (encrypting) {
            for (std::size_t i = 0; i < n; ++i)
                segment[i] = out[off + i] = in[off + i] ^ block[i];
        } else {
            std::memcpy(segment, in + off, n);
            for (std::size_t i = 0; i < n; ++i)
                out[off + i] = segment[i] ^ block[i];
        }
        if (n == B) {
            std::memcpy(feedback, segment, B);
        } else {
            std::memmove(feedback, feedback + n, B - n);
            std::memcpy(feedback + B - n, segment, n);
        }
        off += n;
    }
}

void TCrypto::EncipherData()
{
    ModeRun(true);
}

void TCrypto::DecipherData()
{
    ModeRun(false);
}

// The modes block by block through the work block and the descendant's block
// operations.
void TCrypto::ModeRun(bool encrypting)
{
    if (!PrepareData())
        return;
    const std::size_t B = FBlockSize, length = static_cast<std::size_t>(FInputLength);
    const std::uint8_t *in = FWorkBuffer;
    std::uint8_t *out = FOutputArray;
    switch (FCipherMode) {
    case TCipherMode::ECBMode:
        for (std::size_t off = 0; off < length; off += B) {
            std::memcpy(FWorkBlock, in + off, B);
            if (encrypting)
                EncipherBlock();
            else
                DecipherBlock();
            std::memcpy(out + off, FWorkBlock, B);
        }
        break;
    case TCipherMode::CBCMode:
        for (std::size_t off = 0; off < length; off += B) {
            if (encrypting) {
                for (std::size_t i = 0; i < B; ++i)
                    FWorkBlock[i] = in[off + i] ^ FFeedback[i];
                EncipherBlock();
                std::memcpy(FFeedback, FWorkBlock, B);
            } else {
                std::memcpy(FWorkBlock, in + off, B);
                DecipherBlock();
                for (std::size_t i = 0; i < B; ++i)
                    FWorkBlock[i] ^= FFeedback[i];
                // Taken before `out`, which may be `in`, overwrites it.
                std::memcpy(FFeedback, in + off, B);
            }
            std::memcpy(out + off, FWorkBlock, B);
        }
        break;
    case TCipherMode::CFBMode:
        cfbRun(*this, FFeedback, in, out, length, encrypting);
        break;
    }
}

void TCrypto::EncryptFile()
{
    FileRun(true);
}

void TCrypto::DecryptFile()
{
    FileRun(false);
}

void TCrypto::FileRun(bool encrypting)
{
    // The input is opened for reading and writing, as it always has been, so
    // a read-only input fails here, before the output is touched.
    platform::File input = platform::File::openExisting(FInputFilePath, platform::File::Access::ReadWrite);
    // Emptying the output when it is the input itself would destroy the data:
    // then the file is transformed in place, each chunk written back over the
    // bytes it was read from.
    platform::File output = platform::sameFile(FInputFilePath, FOutputFilePath)
                                ? platform::File::openExisting(FOutputFilePath, platform::File::Access::ReadWrite)
                                : platform::File::create(FOutputFilePath);
    FInputArray = FWorkBuffer;
    FOutputArray = FWorkBuffer;
    for (;;) {
        const std::size_t got = input.read(FWorkBuffer, kChunkSize);
        FInputLength = static_cast<std::int32_t>(got);
        if (encrypting)
            EncipherData();
        else
            DecipherData();
        // A short write (a full disk, a file size limit) throws: the run fails.
        if (FInputLength > 0)
            output.write(FWorkBuffer, static_cast<std::size_t>(FInputLength));
        if (got < kChunkSize)
            break;
    }
    input.close();
    output.close();
}

} // namespace sarnith::crypto
