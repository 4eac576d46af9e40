#pragma once

#include "crypto/Cryptcon.h"

#include <cstdint>

namespace sarnith::crypto {

// The Blowfish cipher as published (64-bit blocks, 16 rounds, the pi tables
// and the standard key schedule) over the cipher component. Each instance
// holds its own P-array and S-boxes; the key is 8 to 65 bytes, used as they
// stand with no derivation.
class TBlowFish : public TCrypto {
public:
    static constexpr std::size_t kMinKeyLength = 8;
    static constexpr std::size_t kMaxKeyLength = 65;

    explicit TBlowFish(platform::TComponent *owner = nullptr);
    ~TBlowFish() override;

    void EncipherBlock() override;
    void DecipherBlock() override;
    void SetupKey() override;
    // Blowfish's own fast paths for every mode; results are those of the
    // generic block-by-block runs of the base.
    void EncipherData() override;
    void DecipherData() override;

    // ECB over `length` bytes (whole blocks) in place with the key schedule
    // as it stands. Only reads the schedule, so several threads may run it on
    // different data at once.
    void encipherEcb(std::uint8_t *data, std::size_t length) const;
    void decipherEcb(std::uint8_t *data, std::size_t length) const;

protected:
    const std::uint32_t *PArray() const { return FP; }
    const std::uint32_t (*SBoxes() const)[256] { return FS; }

private:
    alignas(64) std::uint32_t FS[4][256];
    alignas(64) std::uint32_t FP[18];
};

} // namespace sarnith::crypto
