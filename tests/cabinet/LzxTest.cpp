#include "support/CabinetTestSupport.h"
#include "support/HandCabinets.h"

#include "cabinet/CabinetReader.h"
#include "cabinet/Fci.h"
#include "cabinet/FciCallbacks.h"
#include "cabinet/Lzx.h"
#include "cabinet/LzxHuffman.h"
#include "cabinet/LzxPipeline.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using namespace sarnith::cabinet;
using namespace sarnith::test;

namespace {

// Bytes shaped like x86 code: E8 calls with nearby relative targets among
// short runs of repeated instructions, the translation's whole point.
std::string callBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size) {
        switch (random() % 4) {
        case 0: {
            out += '\xE8';
            const std::int32_t target = static_cast<std::int32_t>(random() % 4096) - 2048;
            for (int i = 0; i < 4; ++i)
                out += static_cast<char>(static_cast<std::uint32_t>(target) >> (8 * i));
            break;
        }
        case 1:
            out += "\x55\x48\x89\xE5\x48\x83\xEC\x10";
            break;
        case 2:
            out += static_cast<char>(random());
            break;
        default:
            out += "\x8B\x45\xFC\xE8";
            break;
        }
    }
    out.resize(size);
    return out;
}

// Extracts with bsdtar (libarchive's reader) and compares byte for byte.
std::string readBackByBsdtar(const std::string &cabinet, const std::vector<ExpectedFile> &expected)
{
    ScratchDir out;
    const CommandResult r = runProgram({"bsdtar", "-xf", cabinet, "-C", out.path().string()});
    if (r.status != 0)
        return "bsdtar failed:\n" + r.output();
    std::string problems;
    for (const ExpectedFile &file : expected)
        if (!fs::exists(out / file.name) || readFile(out / file.name) != readFile(file.sourcePath))
            problems += "bsdtar extracted other bytes for " + file.name + "\n";
    return problems;
}

class LzxCabinetTest : public ::testing::Test {
protected:
    ScratchDir dir;

    // Writes the files through the interface, each with its compression type.
    void writeCabinet(const std::string &cabinet, const std::vector<std::pair<std::string, TCOMP>> &files,
                      unsigned threads, ULONG lzxFolderThreshold = kLzxFolderThreshold)
    {
        writeFile(cabinet, "");
        CCAB ccab = cabinetSettingsFor(cabinet, 999999999, 900000);
        ERF erf;
        HFCI context = callbacks::create(erf, ccab);
        ASSERT_NE(context, nullptr);
        FCISetThreadCount(context, threads);
        FCISetLzxFolderThreshold(context, lzxFolderThreshold);
        for (const auto &[file, type] : files) {
            std::string source = file, name = sarnith::platform::fileNamePart(file);
            EXPECT_TRUE(FCIAddFile(context, source.data(), name.data(), 0, nullptr, callbacks::status,
                                   callbacks::getOpenInfo, type))
                << file << ": " << erf.erfOper;
        }
        EXPECT_TRUE(FCIFlushCabinet(context, 0, nullptr, callbacks::status));
        EXPECT_TRUE(FCIDestroy(context));
    }

    static unsigned at16(const std::string &bytes, std::size_t offset)
    {
        return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
    }
};

TEST_F(LzxCabinetTest, EveryReaderExtractsEveryWindowSize)
{
    const std::vector<std::pair<std::string, std::string>> contents = {
        {"empty.txt", ""},
        {"text.txt", textBytes(300000, 1)},
        {"calls.bin", callBytes(200000, 2)},
        // Odd-sized and incompressible: uncompressed blocks, the last one padded.
        {"noise.bin", noiseBytes(100001, 3)},
        {"tiny.txt", "a"},
    };
    std::vector<ExpectedFile> expected;
    std::vector<std::pair<std::string, TCOMP>> files;
    for (const auto &[name, bytes] : contents) {
        writeFile(dir / name, bytes);
        expected.push_back({name, dir / name});
    }
    for (int bits = 15; bits <= 21; ++bits) {
        SCOPED_TRACE("window 2^" + std::to_string(bits));
        files.clear();
        for (const auto &[name, bytes] : contents)
            files.push_back({dir / name, TCOMPfromLZXWindow(bits)});
        const std::string cabinet = dir / ("w" + std::to_string(bits) + ".cab");
        writeCabinet(cabinet, files, 2);
        const std::string bytes = readFile(cabinet);
        EXPECT_EQ(at16(bytes, 36 + 6), TCOMPfromLZXWindow(bits)); // the folder's compression type
        EXPECT_EQ(readBackByAll(cabinet, expected), "");
        EXPECT_EQ(readBackByBsdtar(cabinet, expected), "");
    }
}

TEST_F(LzxCabinetTest, LargeInputAcrossSegmentsAndFoldersIsTheSameAtAnyThreadCount)
{
    // A file of several segments (parsed apart, sharing the window), then
    // enough small files that the folder threshold starts new folders, and
    // MSZIP and LZX folders taking turns.
    std::string big = textBytes(2500000, 7) + callBytes(700000, 8) + noiseBytes(300000, 9) + textBytes(600000, 7);
    writeFile(dir / "big.bin", big);
    std::vector<std::pair<std::string, TCOMP>> files = {{dir / "big.bin", TCOMPfromLZXWindow(21)}};
    std::vector<ExpectedFile> expected = {{"big.bin", dir / "big.bin"}};
    for (int i = 0; i < 12; ++i) {
        const std::string name = "part" + std::to_string(i);
        writeFile(dir / name, i % 3 ? textBytes(90000, i) : callBytes(90000, i));
        files.push_back({dir / name, i == 5 || i == 6 ? tcompTYPE_MSZIP : TCOMPfromLZXWindow(16 + i % 6)});
        expected.push_back({name, dir / name});
    }
    std::string first;
    for (unsigned threads : {1u, 2u, 5u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::string cabinet = dir / "many.cab";
        writeCabinet(cabinet, files, threads, 200000);
        const std::string bytes = readFile(cabinet);
        if (first.empty()) {
            first = bytes;
            EXPECT_GE(at16(bytes, 26), 6u); // folders
            EXPECT_EQ(readBackByAll(cabinet, expected), "");
            EXPECT_EQ(readBackByBsdtar(cabinet, expected), "");
        } else {
            EXPECT_TRUE(bytes == first) << "the cabinet depends on the thread count";
        }
    }
}

TEST_F(LzxCabinetTest, RefusesWindowsOutsideFifteenToTwentyOne)
{
    writeFile(dir / "a.txt", "abc");
    for (TCOMP type : {TCOMP(0x0E03), TCOMP(0x1603), TCOMP(0x0003), TCOMP(0x0002)}) {
        SCOPED_TRACE(type);
        const std::string cabinet = dir / "bad.cab";
        writeFile(cabinet, "");
        CCAB ccab;
        ccab.cb = 999999999;
        ccab.cbFolderThresh = 900000;
        std::strcpy(ccab.szCab, "bad.cab");
        std::strcpy(ccab.szCabPath, (dir.path().string() + "/").c_str());
        ERF erf;
        HFCI context = callbacks::create(erf, ccab);
        ASSERT_NE(context, nullptr);
        std::string source = dir / "a.txt", name = "a.txt";
        EXPECT_FALSE(FCIAddFile(context, source.data(), name.data(), 0, nullptr, callbacks::status,
                                callbacks::getOpenInfo, type));
        EXPECT_EQ(erf.erfOper, FCIERR_BAD_COMPR_TYPE);
        EXPECT_TRUE(FCIDestroy(context));
    }
}

// Streams worked out bit by bit: libmspack must read each as the input, and
// the encoder must write exactly that stream where it is the one it chooses.
TEST(LzxStreamTest, HandCheckedStreamsReadByLibmspack)
{
    struct Row {
        const char *what;
        std::string input;
        std::string stream;
        bool encoderWritesIt;
    };
    const std::string repeats1("\x01\0\0\0\x01\0\0\0\x01\0\0\0", 12);
    const std::vector<Row> rows = {
        // Translation on (1, then 12000000 as two 16-bit halves), an
        // uncompressed block (3) of 3 bytes, 4 bits of padding to the 16-bit
        // boundary, R0..R2, the bytes, one byte to make the size even.
        {"uncompressed block with the translation header", "abc",
         std::string("\x5B\x80\x80\x8D\x00\x30\x30\x00", 8) + repeats1 + "abc" + std::string(1, '\0'), true},
        // Translation off (0), then the block header ends on bit 28: 4 bits
        // of padding; 4 bytes, so none after them.
        {"uncompressed block without translation", "wxyz", std::string("\x00\x30\x40\x00", 4) + repeats1 + "wxyz",
         false},
    };
    ScratchDir dir;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        HandFile file{"f.bin", row.input};
        HandBlock block{row.stream, static_cast<std::uint16_t>(row.input.size()), 0};
        const std::string path = dir / "hand.cab";
        writeFile(path, handCabinet({file}, TCOMPfromLZXWindow(15), {block}));
        auto reader = CabinetReader::open(path);
        reader.extract(0, dir / "out");
        EXPECT_EQ(readFile(dir / "out"), row.input);
        fs::remove(dir / "out");
        if (row.encoderWritesIt) {
            const auto frames =
                lzx::encodeStream(reinterpret_cast<const std::uint8_t *>(row.input.data()), row.input.size(), 15);
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(std::string(frames[0].begin(), frames[0].end()), row.stream);
        }
    }
}

TEST(LzxStreamTest, TranslationRoundTripsAndSkipsTheFramesLastTenBytes)
{
    struct Row {
        const char *what;
        std::string frame;
        std::uint32_t offset;
        std::string translated;
    };
    auto le = [](std::int32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
        return s;
    };
    const std::string tail(10, '\x90');
    const std::vector<Row> rows = {
        // At stream offset 100 + 1, a call 16 bytes on becomes the absolute 117.
        {"relative to absolute", "\x90\xE8" + le(16) + tail, 100, "\x90\xE8" + le(117) + tail},
        // A call backwards still inside the stream: -5 at offset 10 is 5.
        {"backwards", "\xE8" + le(-5) + tail, 10, "\xE8" + le(5) + tail},
        // Past the translation size's end the target wraps below zero.
        {"forwards past the size", "\xE8" + le(20) + tail, 11999990, "\xE8" + le(20 - 12000000) + tail},
        // Before the stream's start: left alone.
        {"before the start", "\xE8" + le(-11) + tail, 10, "\xE8" + le(-11) + tail},
        // A target at or past the translation size stays.
        {"out of range", "\xE8" + le(12000000) + tail, 0, "\xE8" + le(12000000) + tail},
        // The last ten bytes never start a call.
        {"in the last ten bytes", std::string(5, '\x90') + "\xE8" + le(16) + "\x90", 0,
         std::string(5, '\x90') + "\xE8" + le(16) + "\x90"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::string bytes = row.frame;
        lzx::encodeE8(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size(), row.offset);
        EXPECT_EQ(bytes, row.translated);
        lzx::decodeE8(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size(), row.offset);
        EXPECT_EQ(bytes, row.frame);
    }
}

TEST(LzxStreamTest, CodeLengthsAreCompleteAndWithinTheLimit)
{
    struct Row {
        const char *what;
        std::vector<std::uint32_t> freq;
        unsigned limit;
    };
    std::vector<std::uint32_t> fibonacci(40);
    fibonacci[0] = fibonacci[1] = 1;
    for (std::size_t i = 2; i < fibonacci.size(); ++i)
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    const std::vector<Row> rows = {
        {"skewed past the limit", fibonacci, 16},
        {"one symbol", {0, 0, 5, 0}, 16},
        {"no symbol", {0, 0, 0}, 16},
        {"all eight aligned symbols", {1, 1, 1, 1, 1, 1, 1, 1}, 7},
        {"pretree limit", {1000, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 15},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::uint8_t> lengths(row.freq.size());
        lzx::codeLengths(row.freq.data(), static_cast<unsigned>(row.freq.size()), row.limit, lengths.data());
        double kraft = 0;
        unsigned used = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            EXPECT_LE(lengths[i], row.limit);
            if (row.freq[i]) {
                EXPECT_GT(lengths[i], 0) << i;
            }
            if (lengths[i]) {
                kraft += std::ldexp(1.0, -lengths[i]);
                ++used;
            }
        }
        EXPECT_GE(used, 2u);
        EXPECT_DOUBLE_EQ(kraft, 1.0); // readers refuse an incomplete code
    }
}

} // namespace
