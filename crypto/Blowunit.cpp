#include "crypto/Blowunit.h"

#include "crypto/BlowfishTables.h"
#include "platform/SecureZero.h"

#include <cstring>
#include <string>

namespace sarnith::crypto {

namespace {

inline std::uint32_t loadBig(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline void storeBig(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// The table look-ups dominate the cost of a block; running N independent
// blocks side by side lets their look-ups overlap. Deciphering is the same
// rounds with the P-array taken in reverse order. Results are written back
// into l/r as the pair after the final exchange.
template <bool Encrypt, int N = 1>
inline void cipherN(const std::uint32_t *P, const std::uint32_t (*S)[256], std::uint32_t *l, std::uint32_t *r)
{
    const auto p = [P](int i) { return P[Encrypt ? i : 17 - i]; };
    const auto f = [S](std::uint32_t x) {
        return ((S[0][x >> 24] + S[1][(x >> 16) & 0xFF]) ^ S[2][(x >> 8) & 0xFF]) + S[3][x & 0xFF];
    };
    std::uint32_t L[N], R[N];
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        L[i] = l[i] ^ p(0);
        R[i] = r[i];
    }
#pragma GCC unroll 8
    for (int k = 1; k < 17; k += 2) {
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            R[i] ^= f(L[i]) ^ p(k);
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            L[i] ^= f(R[i]) ^ p(k + 1);
    }
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        l[i] = R[i] ^ p(17);
        r[i] = L[i];
    }
}

// One block in place, halves most significant byte first.
template <bool Encrypt>
inline void cipherBlock(const std::uint32_t *P, const std::uint32_t (*S)[256], std::uint8_t *block)
{
    std::uint32_t l = loadBig(block), r = loadBig(block + 4);
    cipherN<Encrypt>(P, S, &l, &r);
    storeBig(block, l);
    storeBig(block + 4, r);
}

constexpr int kLanes = 4;

// ECB over whole blocks, kLanes at a time; `out` may be `in`.
template <bool Encrypt>
void ecbRun(const std::uint32_t *P, const std::uint32_t (*S)[256], const std::uint8_t *in, std::uint8_t *out,
            std::size_t length)
{
    std::size_t off = 0;
    for (; off + 8 * kLanes <= length; off += 8 * kLanes) {
        std::uint32_t l[kLanes], r[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            l[i] = loadBig(in + off + 8 * i);
            r[i] = loadBig(in + off + 8 * i + 4);
        }
        cipherN<Encrypt, kLanes>(P, S, l, r);
        for (int i = 0; i < kLanes; ++i) {
            storeBig(out + off + 8 * i, l[i]);
            storeBig(out + off + 8 * i + 4, r[i]);
        }
    }
    for (; off < length; off += 8) {
        std::uint32_t l = loadBig(in + off), r = loadBig(in + off + 4);
        cipherN<Encrypt>(P, S, &l, &r);
        storeBig(out + off, l);
        storeBig(out + off + 4, r);
    }
}

// CBC or CFB over `length` bytes with the 8-byte feedback register, which is
// left as the next run continues from; `out` may be `in`. Only CFB can end in
// a short segment: the register then shifts by its length and takes its
// ciphertext at the end.
template <bool Encrypt, TCipherMode Mode>
void chainedRun(const std::uint32_t *P, const std::uint32_t (*S)[256], const std::uint8_t *in, std::uint8_t *out,
                std::uint8_t *feedback, std::size_t length)
{
    static_assert(Mode == TCipherMode::CBCMode || Mode == TCipherMode::CFBMode);
    std::uint32_t fl = loadBig(feedback), fr = loadBig(feedback + 4);
    std::size_t off = 0;
    for (; off + 8 <= length; off += 8) {
        const std::uint32_t il = loadBig(in + off), ir = loadBig(in + off + 4);
        std::uint32_t l, r;
        if constexpr (Mode == TCipherMode::CBCMode && Encrypt) {
            l = il ^ fl;
            r = ir ^ fr;
            cipherN<true>(P, S, &l, &r);
            fl = l;
            fr = r;
        } else if constexpr (Mode == TCipherMode::CBCMode) {
            l = il;
            r = ir;
            cipherN<false>(P, S, &l, &r);
            l ^= fl;
            r ^= fr;
            fl = il;
            fr = ir;
        } else {
            l = fl;
            r = fr;
            cipherN<true>(P, S, &l, &r);
            l ^= il;
            r ^= ir;
            fl = Encrypt ? l : il;
            fr = Encrypt ? r : ir;
        }
        storeBig(out + off, l);
        storeBig(out + off + 4, r);
    }
    storeBig(feedback, fl);
    storeBig(feedback + 4, fr);
    if (Mode == TCipherMode::CFBMode && off < length) {
        const std::size_t n = length - off;
        std::uint8_t stream[8], segment[8];
        cipherN<true>(P, S, &fl, &fr);
        storeBig(stream, fl);
        storeBig(stream + 4, fr);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t c = in[off + i], o = c ^ stream[i];
            segment[i] = Encrypt ? o : c;
            out[off + i] = o;
        }
        std::memmove(feedback, feedback + n, 8 - n);
        std::memcpy(feedback + 8 - n, segment, n);
    }
}

template <bool Encrypt>
void modeRun(const std::uint32_t *P, const std::uint32_t (*S)[256], TCipherMode mode, const std::uint8_t *in,
             std::uint8_t *out, std::uint8_t *feedback, std::size_t length)
{
    switch (mode) {
    case TCipherMode::ECBMode:
        ecbRun<Encrypt>(P, S, in, out, length);
        break;
    case TCipherMode::CBCMode:
        chainedRun<Encrypt, TCipherMode::CBCMode>(P, S, in, out, feedback, length);
        break;
    case TCipherMode::CFBMode:
        chainedRun<Encrypt, TCipherMode::CFBMode>(P, S, in, out, feedback, length);
        break;
    }
}

} // namespace

TBlowFish::TBlowFish(platform::TComponent *owner) : TCrypto(owner, 8)
{
    // The tables are filled by the first SetupKey; start them from zero
    // rather than from whatever the memory held.
    std::memset(FS, 0, sizeof FS);
    std::memset(FP, 0, sizeof FP);
}

TBlowFish::~TBlowFish()
{
    platform::secureZero(FS, sizeof FS);
    platform::secureZero(FP, sizeof FP);
}

void TBlowFish::EncipherBlock()
{
    cipherBlock<true>(FP, FS, WorkBlock());
}

void TBlowFish::DecipherBlock()
{
    cipherBlock<false>(FP, FS, WorkBlock());
}

void TBlowFish::SetupKey()
{
    const std::string_view key = KeyText();
    const std::size_t n = key.size();
    if (n < kMinKeyLength || n > kMaxKeyLength)
        throw CryptError("The key must hold " + std::to_string(kMinKeyLength) + " to " + std::to_string(kMaxKeyLength)
                         + " characters, not " + std::to_string(n));

    std::memcpy(FP, kBlowfishInitP, sizeof FP);
    std::memcpy(FS, kBlowfishInitS, sizeof FS);

    // The key bytes are used cyclically, four to a word, first byte most significant.
    std::uint8_t k[kMaxKeyLength];
    std::memcpy(k, key.data(), n);
    std::size_t j = 0;
    for (std::uint32_t &p : FP) {
        std::uint32_t w = 0;
        for (int b = 0; b < 4; ++b) {
            w = w << 8 | k[j];
            j = (j + 1) % n;
        }
        p ^= w;
    }
    platform::secureZero(k, sizeof k);

    std::uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        cipherN<true>(FP, FS, &l, &r);
        FP[i] = l;
        FP[i + 1] = r;
    }
    for (auto &box : FS) {
        for (int i = 0; i < 256; i += 2) {
            cipherN<true>(FP, FS, &l, &r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
    KeyScheduleReady();
}

void TBlowFish::EncipherData()
{
    if (PrepareData())
        modeRun<true>(FP, FS, CipherMode(), WorkBuffer(), OutputArray(), FeedbackRegister(),
                      static_cast<std::size_t>(InputLength()));
}

void TBlowFish::DecipherData()
{
    if (PrepareData())
        modeRun<false>(FP, FS, CipherMode(), WorkBuffer(), OutputArray(), FeedbackRegister(),
                       static_cast<std::size_t>(InputLength()));
}

void TBlowFish::encipherEcb(std::uint8_t *data, std::size_t length) const
{
    ecbRun<true>(FP, FS, data, data, length);
}

void TBlowFish::decipherEcb(std::uint8_t *data, std::size_t length) const
{
    ecbRun<false>(FP, FS, data, data, length);
}

} // namespace sarnith::crypto
