#pragma once

#include "platform/Component.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sarnith::crypto {

// Where a run takes its input from.
enum class TSourceType : std::uint8_t {
    SourceFile = 0,
    SourceByteArray = 1,
    SourceString = 2
};

// The block mode of a run.
enum class TCipherMode : std::uint8_t {
    ECBMode = 0,
    CBCMode = 1,
    CFBMode = 2
};

// A run the cipher refuses: a key of the wrong length, a buffer too large for
// the work buffer, a resumed run without a previous one.
class CryptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A block cipher component that runs a file, a byte array or a string through
// ECB, CBC or CFB mode. Descendants supply the block operations and the key
// schedule; files are processed in chunks of kChunkSize bytes through the
// component's own work buffer, so memory use does not grow with the file.
class TCrypto : public platform::TComponent {
public:
    static constexpr std::size_t kChunkSize = 4096;
    static constexpr std::size_t kMaxBlockSize = 64;

    ~TCrypto() override;

    // The key is write-only: it can be set, never read back.
    void SetKey(std::string_view key);

    TSourceType InputType() const { return FInputType; }
    void SetInputType(TSourceType value) { FInputType = value; }
    const std::string &InputFilePath() const { return FInputFilePath; }
    void SetInputFilePath(std::string value) { FInputFilePath = std::move(value); }
    const std::string &OutputFilePath() const { return FOutputFilePath; }
    void SetOutputFilePath(std::string value) { FOutputFilePath = std::move(value); }
    const std::string &InputString() const { return FInputString; }
    void SetInputString(std::string value) { FInputString = std::move(value); }
    std::int32_t InputLength() const { return FInputLength; }
    void SetInputLength(std::int32_t value) { FInputLength = value; }
    TCipherMode CipherMode() const { return FCipherMode; }
    void SetCipherMode(TCipherMode value) { FCipherMode = value; }
    const std::string &IVector() const { return FIVector; }
    void SetIVector(std::string value) { FIVector = std::move(value); }

    // The caller's buffers for SourceByteArray (input) and for the result of
    // SourceByteArray and SourceString runs; a file run points both at the
    // work buffer.
    const std::uint8_t *InputArray() const { return FInputArray; }
    void SetInputArray(const std::uint8_t *value) { FInputArray = value; }
    std::uint8_t *OutputArray() const { return FOutputArray; }
    void SetOutputArray(std::uint8_t *value) { FOutputArray = value; }

    std::uint8_t BlockSize() const { return FBlockSize; }

    // A run: unless `Resume`, the key schedule is built afresh and, in CBC and
    // CFB mode, the feedback register is loaded from IVector; with `Resume`
    // the state of the previous run of this component carries on.
    void Encrypt(bool Resume);
    void Decrypt(bool Resume);

    // Loads the feedback register from IVector, generating one when it is empty.
    void LoadIV();
    // Sets IVector to BlockSize random characters from "!" to "}", taken from
    // the operating system's random source.
    void GenerateIV();

    // The block operations act on the first BlockSize bytes of the work block.
    virtual void EncipherBlock() = 0;
    virtual void DecipherBlock() = 0;
    // Builds the key schedule from the key; throws CryptError for an unusable key.
    virtual void SetupKey() = 0;
    // Run the mode over the first InputLength bytes of the work buffer into
    // OutputArray, filling ECB and CBC input with zero bytes to whole blocks.
    virtual void EncipherData();
    virtual void DecipherData();

    std::uint8_t *WorkBlock() { return FWorkBlock; }
    std::uint8_t *WorkBuffer() { return FWorkBuffer; }

protected:
    TCrypto(platform::TComponent *owner, std::uint8_t blockSize);

    void EncryptFile();
    void DecryptFile();

    // The key text for the descendant's key schedule.
    std::string_view KeyText() const { return FKey; }
    // The feedback register of CBC and CFB mode (BlockSize bytes).
    std::uint8_t *FeedbackRegister() { return FFeedback; }
    // Zero fill of ECB and CBC mode; returns false when nothing is left to process.
    bool PrepareData();
    // Marks that a key schedule exists, so that a resumed run may use it.
    void KeyScheduleReady() { FHaveSchedule = true; }

private:
    void Run(bool encrypting, bool Resume);
    void ModeRun(bool encrypting);
    void Begin(bool Resume);
    void LoadWorkBuffer(const std::uint8_t *data, std::size_t length);
    void FileRun(bool encrypting);

    std::string FIVector;
    bool FFeedbackLoaded = false;
    bool FHaveSchedule = false;
    std::string FKey;
    TSourceType FInputType = TSourceType::SourceFile;
    TCipherMode FCipherMode = TCipherMode::ECBMode;
    std::string FInputFilePath;
    std::string FOutputFilePath;
    const std::uint8_t *FInputArray = nullptr;
    std::uint8_t *FOutputArray = nullptr;
    std::string FInputString;
    std::int32_t FInputLength = 0;
    std::uint8_t FBlockSize;
    alignas(16) std::uint8_t FFeedback[kMaxBlockSize + 1] = {};
    alignas(16) std::uint8_t FWorkBuffer[kChunkSize + 1] = {};
    alignas(16) std::uint8_t FWorkBlock[kMaxBlockSize + 1] = {};
};

} // namespace sarnith::crypto
