#include "support/CabinetTestSupport.h"

#include "cabinet/BlockChecksum.h"
#include "cabinet/DeflateCheck.h"
#include "cabinet/Mszip.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace sarnith::cabinet;
using namespace sarnith::test;

namespace {

// Inflates one block as a reader does, with the previous block as its window.
std::string inflateBlock(const std::uint8_t *block, std::size_t size, const std::string &window)
{
    z_stream stream{};
    inflateInit2(&stream, -15);
    if (!window.empty())
        inflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(window.data()), static_cast<uInt>(window.size()));
    std::string out(mszip::kBlockSize, '\0');
    stream.next_in = const_cast<Bytef *>(block + 2);
    stream.avail_in = static_cast<uInt>(size - 2);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    return rc == Z_STREAM_END ? out : "<inflate failed>";
}

TEST(MszipTest, BlocksRoundTripForEveryMethodAndKind)
{
    const std::string window = textBytes(mszip::kBlockSize, 1);
    const struct {
        const char *what;
        std::string input;
    } inputs[] = {{"text", textBytes(mszip::kBlockSize, 2)}, {"noise", noiseBytes(mszip::kBlockSize, 3)},
                  {"short tail", textBytes(1000, 4)},        {"one byte", "x"},
                  {"no matches", withoutMatches()},          {"window repeated", window}};
    const struct {
        mszip::Method method;
        bool probe;
    } compressors[] = {
        {mszip::Method::Libdeflate, false}, {mszip::Method::Libdeflate, true}, {mszip::Method::ZlibDictionary, false}};
    for (auto [method, probe] : compressors) {
        mszip::BlockCompressor compressor(method, 6, probe);
        for (const auto &input : inputs) {
            SCOPED_TRACE(std::string(input.what) + (probe ? ", probed" : ""));
            std::vector<std::uint8_t> out(mszip::kMaxCompressed);
            const auto *in = reinterpret_cast<const std::uint8_t *>(input.input.data());
            std::size_t size = compressor.compress(reinterpret_cast<const std::uint8_t *>(window.data()), window.size(),
                                                   in, input.input.size(), out.data());
            ASSERT_GT(size, 2u);
            ASSERT_LE(size, mszip::kMaxCompressed);
            EXPECT_EQ(out[0], 'C');
            EXPECT_EQ(out[1], 'K');
            EXPECT_TRUE(mszip::strictlyDecodable(out.data(), size));
            EXPECT_EQ(inflateBlock(out.data(), size, window), input.input);
        }
    }
}

TEST(MszipTest, EmptyDistanceCodesAreCaughtAndReplaced)
{
    // The raw libdeflate block for input without matches is what cabextract rejects.
    const std::string input = withoutMatches();
    auto *raw = libdeflate_alloc_compressor(6);
    std::vector<std::uint8_t> out(mszip::kMaxCompressed);
    out[0] = 'C';
    out[1] = 'K';
    std::size_t size = libdeflate_deflate_compress(raw, input.data(), input.size(), out.data() + 2, out.size() - 2);
    libdeflate_free_compressor(raw);
    ASSERT_GT(size, 0u);
    EXPECT_FALSE(mszip::strictlyDecodable(out.data(), size + 2));
    // Truncated or corrupt streams are not strictly decodable either.
    EXPECT_FALSE(mszip::strictlyDecodable(out.data(), 4));
    const std::uint8_t badType[] = {'C', 'K', 0x07};
    EXPECT_FALSE(mszip::strictlyDecodable(badType, sizeof badType));
}

TEST(MszipTest, IncompressibleBlockIsStoredWithinTheLimit)
{
    const std::string noise = noiseBytes(mszip::kBlockSize, 5);
    mszip::BlockCompressor compressor(mszip::Method::Libdeflate, 6);
    std::vector<std::uint8_t> out(mszip::kMaxCompressed);
    std::size_t size =
        compressor.compress(nullptr, 0, reinterpret_cast<const std::uint8_t *>(noise.data()), noise.size(), out.data());
    EXPECT_EQ(size, noise.size() + 7);
    EXPECT_EQ(out[2], 0x01); // final, stored
}

TEST(MszipTest, OnlyBytesSpreadOverEveryValueLookIncompressible)
{
    const struct {
        const char *what;
        std::string input;
        bool incompressible;
    } cases[] = {{"noise", noiseBytes(mszip::kBlockSize, 6), true},
                 {"text", textBytes(mszip::kBlockSize, 7), false},
                 {"noise over half the values",
                  std::string(noiseBytes(mszip::kBlockSize, 8)).replace(0, 16384, 16384, 'a'), false},
                 {"too short to judge", noiseBytes(1000, 9), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mszip::looksIncompressible(reinterpret_cast<const std::uint8_t *>(c.input.data()), c.input.size()),
                  c.incompressible);
    }
}

TEST(MszipTest, ChecksumFollowsTheCabinetAlgorithm)
{
    // Whole little-endian words are XORed; trailing bytes enter from the high end.
    const std::uint8_t words[] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(mszip::checksum(words, 8, 0), 0x04030201u ^ 0x40302010u);
    const std::uint8_t tail[] = {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(mszip::checksum(tail, 7, 0), 0x04030201u ^ 0x00AABBCCu);
    EXPECT_EQ(mszip::checksum(tail, 5, 0x11111111u), 0x11111111u ^ 0x04030201u ^ 0xAAu);
}

} // namespace
