#include "support/CryptoTestSupport.h"

#include "crypto/Blowunit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

using namespace sarnith;
using namespace sarnith::crypto;
using namespace sarnith::test;

namespace {

// Exposes the key schedule and the base class's block-by-block modes.
class InspectableBlowFish : public TBlowFish {
public:
    using TBlowFish::PArray;
    using TBlowFish::SBoxes;
    bool sameTables(const InspectableBlowFish &other) const
    {
        return std::memcmp(PArray(), other.PArray(), 18 * 4) == 0
               && std::memcmp(SBoxes(), other.SBoxes(), 4 * 256 * 4) == 0;
    }
};

class GenericBlowFish : public TBlowFish {
public:
    void EncipherData() override { TCrypto::EncipherData(); }
    void DecipherData() override { TCrypto::DecipherData(); }
};

std::string encipherBlock(TBlowFish &bf, const Bytes &plain)
{
    std::memcpy(bf.WorkBlock(), plain.data(), 8);
    bf.EncipherBlock();
    return toHex(bf.WorkBlock(), 8);
}

// Runs `data` (at most 4096 bytes) through a byte-array run; returns the result.
Bytes arrayRun(TCrypto &c, const Bytes &data, bool encrypt, bool resume = false)
{
    Bytes out(data.size() + 8, 0xEE);
    c.SetInputType(TSourceType::SourceByteArray);
    c.SetInputArray(data.data());
    c.SetOutputArray(out.data());
    c.SetInputLength(static_cast<std::int32_t>(data.size()));
    if (encrypt)
        c.Encrypt(resume);
    else
        c.Decrypt(resume);
    out.resize(static_cast<std::size_t>(c.InputLength()));
    return out;
}

struct Vector {
    const char *key, *plain, *cipher;
};

// Eric Young's ECB vectors (the DES validation set run through Blowfish).
const Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The variable key length set: prefixes of one key, plaintext FEDCBA9876543210.
const char kLongKey[] = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
const char *const kVariableKey[] = {
    "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C", "03429E838CE2D14B",
    "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F", "E6F51ED79B9DB21F", "64A6E14AFD36B46F",
    "80C7D7D45A5479AD", "05044B62FA52D080",
}; // key lengths 8 to 24

} // namespace

TEST(BlowfishBlock, MeetsThePublishedEcbVectors)
{
    TBlowFish bf;
    for (const auto &v : kEcbVectors) {
        bf.SetKey(asText(fromHex(v.key)));
        bf.SetupKey();
        EXPECT_EQ(encipherBlock(bf, fromHex(v.plain)), v.cipher) << "key " << v.key;
        bf.DecipherBlock();
        EXPECT_EQ(toHex(bf.WorkBlock(), 8), v.plain) << "key " << v.key;
    }
    const Bytes longKey = fromHex(kLongKey);
    for (std::size_t length = 8; length <= 24; ++length) {
        bf.SetKey(asText(Bytes(longKey.begin(), longKey.begin() + static_cast<long>(length))));
        bf.SetupKey();
        EXPECT_EQ(encipherBlock(bf, fromHex("FEDCBA9876543210")), kVariableKey[length - 8]) << "length " << length;
    }
}

// The same set's chaining vectors: a 29-byte text, zero-filled for CBC, not for CFB.
TEST(BlowfishModes, MeetThePublishedChainingVectors)
{
    const Bytes text = fromHex("37363534333231204E6F77206973207468652074696D6520666F722000");
    const std::string key = asText(fromHex("0123456789ABCDEFF0E1D2C3B4A59687"));
    const std::string iv = asText(fromHex("FEDCBA9876543210"));
    TBlowFish bf;
    bf.SetKey(key);
    bf.SetIVector(iv);
    bf.SetCipherMode(TCipherMode::CBCMode);
    Bytes out = arrayRun(bf, text, true);
    EXPECT_EQ(toHex(out.data(), out.size()), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    bf.SetCipherMode(TCipherMode::CFBMode);
    out = arrayRun(bf, text, true);
    EXPECT_EQ(toHex(out.data(), out.size()), "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200519D57A6C3");
    EXPECT_EQ(arrayRun(bf, out, false), text);
}

// Random keys of every allowed length and random data in every mode, against
// OpenSSL, through both the fast runs and the base class's generic ones.
TEST(BlowfishModes, AgreeWithOpenSSL)
{
    std::mt19937 rng(20261215);
    for (std::size_t keyLength = 8; keyLength <= 65; ++keyLength) {
        const std::string key = asText(randomBytes(rng, keyLength));
        const std::string iv = asText(randomBytes(rng, 8));
        const std::size_t length = keyLength == 65 ? 4096 : rng() % 600;
        const Bytes data = randomBytes(rng, length);
        Reference ref(key);
        TBlowFish fast;
        GenericBlowFish generic;
        for (TCrypto *c : {static_cast<TCrypto *>(&fast), static_cast<TCrypto *>(&generic)}) {
            SCOPED_TRACE("key length " + std::to_string(keyLength) + ", data length " + std::to_string(length)
                         + (c == &fast ? ", fast" : ", generic"));
            c->SetKey(key);
            c->SetIVector(iv);
            c->SetCipherMode(TCipherMode::ECBMode);
            Bytes ecb = arrayRun(*c, data, true);
            EXPECT_EQ(ecb, ref.ecb(data, true));
            EXPECT_EQ(arrayRun(*c, ecb, false), zeroPadded(data));

            c->SetCipherMode(TCipherMode::CBCMode);
            Bytes cbc = arrayRun(*c, data, true);
            EXPECT_EQ(cbc, ref.cbc(data, iv, true));
            EXPECT_EQ(arrayRun(*c, cbc, false), zeroPadded(data));

            c->SetCipherMode(TCipherMode::CFBMode);
            Bytes cfb = arrayRun(*c, data, true);
            EXPECT_EQ(cfb, ref.cfb(data, iv, true));
            EXPECT_EQ(arrayRun(*c, cfb, false), data);
        }
    }
}

// A run resumed after one of whole blocks continues as one run over both parts;
// after a short CFB segment the register has shifted by its length, which the
// fast and the generic runs must agree on.
TEST(BlowfishModes, ResumeCarriesTheStateOver)
{
    std::mt19937 rng(7);
    const std::string key = "resume-key-0123456789";
    const Bytes data = randomBytes(rng, 3000);
    for (auto mode : {TCipherMode::ECBMode, TCipherMode::CBCMode, TCipherMode::CFBMode}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TBlowFish whole, parts;
        for (TBlowFish *c : {&whole, &parts}) {
            c->SetKey(key);
            c->SetIVector("ABCDEFGH");
            c->SetCipherMode(mode);
        }
        const Bytes expected = arrayRun(whole, data, true);
        Bytes joined = arrayRun(parts, Bytes(data.begin(), data.begin() + 1000), true);
        const Bytes rest = arrayRun(parts, Bytes(data.begin() + 1000, data.end()), true, true);
        joined.insert(joined.end(), rest.begin(), rest.end());
        EXPECT_EQ(joined, expected);

        Bytes back = arrayRun(parts, Bytes(expected.begin(), expected.begin() + 2000), false);
        const Bytes backRest = arrayRun(parts, Bytes(expected.begin() + 2000, expected.end()), false, true);
        back.insert(back.end(), backRest.begin(), backRest.end());
        EXPECT_EQ(back, zeroPadded(data));
    }

    TBlowFish fast;
    GenericBlowFish generic;
    std::vector<Bytes> results[2];
    int side = 0;
    for (TCrypto *c : {static_cast<TCrypto *>(&fast), static_cast<TCrypto *>(&generic)}) {
        c->SetKey(key);
        c->SetIVector("ABCDEFGH");
        c->SetCipherMode(TCipherMode::CFBMode);
        results[side].push_back(arrayRun(*c, Bytes(data.begin(), data.begin() + 13), true));
        results[side].push_back(arrayRun(*c, Bytes(data.begin() + 13, data.begin() + 40), true, true));
        results[side].push_back(arrayRun(*c, Bytes(data.begin(), data.begin() + 13), false));
        results[side].push_back(arrayRun(*c, Bytes(data.begin() + 13, data.begin() + 40), false, true));
        ++side;
    }
    EXPECT_EQ(results[0], results[1]);

    // Shifting by each segment's length keeps the register equal to the last
    // eight ciphertext bytes (the initial value counting as ciphertext before
    // the first), so a resumed run is a fresh CFB run from there.
    Reference ref(key);
    for (std::size_t split : {3u, 13u, 21u}) {
        SCOPED_TRACE("split " + std::to_string(split));
        TBlowFish cfb;
        cfb.SetKey(key);
        cfb.SetIVector("ABCDEFGH");
        cfb.SetCipherMode(TCipherMode::CFBMode);
        const Bytes head(data.begin(), data.begin() + split), tail(data.begin() + split, data.begin() + 60);
        Bytes chain = Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
        const Bytes first = arrayRun(cfb, head, true);
        EXPECT_EQ(first, ref.cfb(head, "ABCDEFGH", true));
        chain.insert(chain.end(), first.begin(), first.end());
        const std::string carried(chain.end() - 8, chain.end());
        EXPECT_EQ(arrayRun(cfb, tail, true, true), ref.cfb(tail, carried, true));
    }

    TBlowFish fresh;
    fresh.SetKey(key);
    EXPECT_THROW(arrayRun(fresh, data, true, true), CryptError);
}

TEST(BlowfishKey, LengthLimitsAndRefusalLeaveTablesAlone)
{
    InspectableBlowFish bf, reference;
    reference.SetKey(std::string(20, 'r'));
    reference.SetupKey();
    bf.SetKey(std::string(20, 'r'));
    bf.SetupKey();
    for (std::size_t length : {0, 1, 7, 66, 100}) {
        bf.SetKey(std::string(length, 'k'));
        EXPECT_THROW(bf.SetupKey(), CryptError) << length;
        EXPECT_TRUE(bf.sameTables(reference)) << length;
    }
    for (std::size_t length : {8, 65}) {
        bf.SetKey(std::string(length, 'k'));
        EXPECT_NO_THROW(bf.SetupKey()) << length;
    }
}

TEST(BlowfishKey, ScheduleDependsOnTheCurrentKeyAlone)
{
    InspectableBlowFish rekeyed, fresh, twin;
    rekeyed.SetKey("first key, quite long");
    rekeyed.SetupKey();
    rekeyed.SetKey("the second key");
    rekeyed.SetupKey();
    fresh.SetKey("the second key");
    fresh.SetupKey();
    twin.SetKey("the second key");
    twin.SetupKey();
    EXPECT_TRUE(rekeyed.sameTables(fresh));
    EXPECT_TRUE(twin.sameTables(fresh));
}

TEST(BlowfishIV, GeneratedValuesCoverTheRangeAndTravelWithTheCaller)
{
    TBlowFish bf;
    std::set<char> seen;
    for (int i = 0; i < 2000; ++i) {
        bf.GenerateIV();
        ASSERT_EQ(bf.IVector().size(), 8u);
        for (char c : bf.IVector()) {
            ASSERT_GE(c, 33);
            ASSERT_LE(c, 125);
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen.size(), 93u);

    std::mt19937 rng(3);
    const Bytes data = randomBytes(rng, 64);
    for (auto mode : {TCipherMode::CBCMode, TCipherMode::CFBMode}) {
        TBlowFish enc, dec, other;
        for (TBlowFish *c : {&enc, &dec, &other}) {
            c->SetKey("a pass phrase of some length");
            c->SetCipherMode(mode);
        }
        const Bytes cipher = arrayRun(enc, data, true);
        ASSERT_EQ(enc.IVector().size(), 8u);
        EXPECT_EQ(arrayRun(enc, data, true), cipher) << "the generated value is kept";
        dec.SetIVector(enc.IVector());
        EXPECT_EQ(arrayRun(dec, cipher, false), data);
        EXPECT_NE(arrayRun(other, cipher, false), data);
    }
}

TEST(BlowfishSources, StringsEncryptLikeArraysAndNeverDecrypt)
{
    const std::string text = "Seventeen chars!!";
    TBlowFish bf;
    bf.SetKey("string key 12345");
    const Bytes asArray = arrayRun(bf, Bytes(text.begin(), text.end()), true);
    Bytes out(32, 0xAA);
    bf.SetInputType(TSourceType::SourceString);
    bf.SetInputString(text);
    bf.SetOutputArray(out.data());
    bf.Encrypt(false);
    EXPECT_EQ(bf.InputLength(), 24);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 24), asArray);

    Bytes untouched(32, 0xAA);
    bf.SetOutputArray(untouched.data());
    bf.Decrypt(false);
    EXPECT_EQ(untouched, Bytes(32, 0xAA));

    // More than one work buffer's worth is refused, not written past its end.
    bf.SetInputString(std::string(4097, 'x'));
    EXPECT_THROW(bf.Encrypt(false), CryptError);
    Bytes big(5000);
    bf.SetInputType(TSourceType::SourceByteArray);
    bf.SetInputArray(big.data());
    bf.SetOutputArray(big.data());
    bf.SetInputLength(4097);
    EXPECT_THROW(bf.Encrypt(false), CryptError);
}

TEST(BlowfishComponent, OwnerFreesIt)
{
    auto *owner = new platform::TComponent;
    auto *bf = platform::TComponent::Create<TBlowFish>(owner);
    bf->SetKey("owned and freed with the owner");
    bf->SetupKey();
    ASSERT_EQ(owner->Components().size(), 1u);
    EXPECT_EQ(bf->Owner(), owner);
    delete owner; // the leak checker of the sanitizer build sees anything left
}

// Freeing the component leaves neither the key (nor a replaced key) nor the
// key schedule nor the last plaintext in its memory: the wiping must survive
// the optimiser, which may drop plain stores into an object about to die.
TEST(BlowfishComponent, WipesKeyScheduleAndDataWhenFreed)
{
    alignas(TBlowFish) static unsigned char storage[sizeof(TBlowFish)];
    auto *bf = new (storage) TBlowFish;
    bf->SetKey("AAAAzzzzQQQQxyz"); // short enough to live inside the object
    bf->SetKey("bbbbbbbbbbb");
    bf->SetupKey();
    const Bytes plain(64, 'P');
    arrayRun(*bf, plain, true);
    bf->~TBlowFish();

    const std::string memory(reinterpret_cast<const char *>(storage), sizeof storage);
    for (const char *trace : {"QQQQ", "bbbb", "PPPP"})
        EXPECT_EQ(memory.find(trace), std::string::npos) << trace;
    // What stays is a few pointers, sizes and flags, not 4 KiB of S-boxes.
    const auto nonzero = std::count_if(memory.begin(), memory.end(), [](char c) { return c != 0; });
    EXPECT_LT(nonzero, 256);
}
