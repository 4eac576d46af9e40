// Our LZX decoder (the reader's, extract.exe's and the Windows stub's): our
// encoder's cabinets read the same as cabextract (libmspack) reads them,
// streams written field by field decode as the format says, and damaged
// streams are refused with a CabinetError.

#include "support/CabinetTestSupport.h"
#include "support/HandCabinets.h"

#include "LzxStreamWriter.h"

#include "cabinet/CabinetReader.h"
#include "cabinet/Fci.h"
#include "cabinet/FciCallbacks.h"
#include "cabinet/Lzx.h"
#include "cabinet/LzxDecoder.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace sarnith::cabinet;
using namespace sarnith::test;
using namespace sarnith::test::lzxstream;

namespace {

// Bytes like x86 code: E8 calls to nearby targets between short instructions.
std::string callBytes(std::size_t size, std::uint32_t seed)
{
    std::string out;
    for (std::uint32_t i = seed; out.size() < size; ++i) {
        out += "\x55\x48\x89\xE5\xE8";
        const std::uint32_t target = (i * 2654435761u) % 8192 - 4096;
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>(target >> (8 * b));
        out += static_cast<char>(i % 5);
    }
    out.resize(size);
    return out;
}

void writeLzxCabinet(const fs::path &cabinet, const std::vector<fs::path> &files, int windowBits)
{
    writeFile(cabinet, "");
    CCAB ccab = cabinetSettingsFor(cabinet.string(), 999999999, 900000);
    ERF erf;
    HFCI context = callbacks::create(erf, ccab);
    ASSERT_NE(context, nullptr);
    FCISetLzxFolderThreshold(context, 150000); // several folders
    for (const fs::path &file : files) {
        std::string source = file.string(), name = file.filename().string();
        ASSERT_TRUE(FCIAddFile(context, source.data(), name.data(), 0, nullptr, callbacks::status,
                               callbacks::getOpenInfo, TCOMPfromLZXWindow(windowBits)))
            << erf.erfOper;
    }
    ASSERT_TRUE(FCIFlushCabinet(context, 0, nullptr, callbacks::status));
    ASSERT_TRUE(FCIDestroy(context));
}

// Our encoder's cabinets at every window size: our reader and cabextract
// (libmspack) give the same bytes, the files' own.
TEST(LzxDecoder, ReadsOurEncodersCabinetsAsLibmspackDoes)
{
    ScratchDir dir("lzxdec");
    const std::vector<std::pair<std::string, std::string>> contents = {
        {"empty.txt", ""},
        {"calls.bin", callBytes(150000, 1)}, // E8 bytes everywhere
        {"noise.bin", noiseBytes(70001, 2)}, // stored blocks, odd size
        {"text.txt", textBytes(400000, 3)},  // many frames, past the folder threshold
        {"tail.txt", textBytes(5000, 4) + callBytes(3000, 5)},
    };
    std::vector<fs::path> files;
    fs::create_directories(dir / "src");
    for (const auto &[name, bytes] : contents) {
        writeFile(dir / "src" / name, bytes);
        files.push_back(dir / "src" / name);
    }
    for (int bits = lzx::kMinWindowBits; bits <= lzx::kMaxWindowBits; ++bits) {
        SCOPED_TRACE("window 2^" + std::to_string(bits));
        const fs::path cabinet = dir / "lzx.cab";
        writeLzxCabinet(cabinet, files, bits);
        const CabinetReader reader = CabinetReader::open(cabinet.string());
        ASSERT_GE(reader.folders().size(), 3u);
        fs::remove_all(dir / "theirs");
        fs::create_directories(dir / "theirs");
        const CommandResult theirs =
            runProgram({"cabextract", "-q", "-d", (dir / "theirs").string(), cabinet.string()});
        ASSERT_EQ(theirs.status, 0) << theirs.output();
        for (std::size_t i = 0; i < contents.size(); ++i) {
            const auto &[name, bytes] = contents[i];
            reader.extract(i, (dir / "ours").string());
            EXPECT_TRUE(readFile(dir / "ours") == bytes) << name;
            EXPECT_TRUE(readFile(dir / "theirs" / name) == bytes) << name;
            fs::remove(dir / "ours");
        }
    }
}

struct HandStream {
    const char *what;
    std::vector<HandBlock> frames; // one data block per frame
    std::string output;            // empty: the stream is damaged
};

std::vector<HandStream> handStreams()
{
    std::vector<HandStream> rows;
    const std::string repeats = le32(1) + le32(1) + le32(1);
    {
        // Translation off, a stored block of 3 bytes, 4 bits of padding,
        // R0-R2, the bytes, a byte of padding after the odd size.
        Stream s;
        s.bits(0, 1).blockHeader(3, 3).align().bytes(repeats + "abc" + std::string(1, '\0'));
        rows.push_back({"stored block", {{s.take(), 3}}, "abc"});
    }
    {
        // An aligned block: literals 'a' and 'b', a match of 3 in slot 8
        // (3 extra bits, all of them the aligned symbol: 2, so distance 16),
        // then the repeat R0 with length 2.
        Stream s;
        s.bits(0, 1).blockHeader(2, 21);
        for (unsigned i = 0; i < 8; ++i)
            s.bits(3, 3); // the aligned tree: symbol k is code k
        const unsigned slot8len3 = 256 + 8 * 8 + 1, repeat0len2 = 256;
        trees(s, treeOf(kMain15, {{'a', 2}, {'b', 2}, {repeat0len2, 2}, {slot8len3, 2}}),
              treeOf(lzx::kLengthSymbols, {{0, 1}, {1, 1}}));
        for (int i = 0; i < 8; ++i)
            s.bits(0b00, 2).bits(0b01, 2);
        s.bits(0b11, 2).bits(2, 3); // slot 8, aligned symbol 2
        s.bits(0b10, 2);            // R0
        rows.push_back({"aligned block", {{s.take(), 21}}, std::string(21, 'a')});
        std::string &out = rows.back().output;
        for (std::size_t i = 1; i < out.size(); i += 2)
            out[i] = 'b';
    }
    {
        // One verbatim block across two frames: 'x', then matches at distance
        // 1 (slot 3) of 257 (length symbol 248) and of 128 and 10 (length
        // symbols 119 and 1); the first frame ends on a word, and the second
        // goes on with the block's tokens, no header.
        Stream s;
        s.bits(0, 1).blockHeader(1, 32768 + 10);
        const unsigned slot3long = 256 + 8 * 3 + 7;
        trees(s, treeOf(kMain15, {{'x', 1}, {slot3long, 1}}),
              treeOf(lzx::kLengthSymbols, {{248, 1}, {1, 2}, {119, 2}}));
        s.bits(0, 1);
        for (int i = 0; i < 127; ++i)
            s.bits(1, 1).bits(0, 1);
        s.bits(1, 1).bits(0b11, 2);
        std::string first = s.take();
        Stream t;
        t.bits(1, 1).bits(0b10, 2);
        rows.push_back({"verbatim block across frames", {{first, 32768}, {t.take(), 10}}, std::string(32778, 'x')});
    }
    {
        // Translation on (size 12000000), one stored block across two frames
        // holding calls as the encoder translates them; each frame's calls
        // are turned back.
        std::string plain = callBytes(32768 + 40, 7);
        std::string coded = plain;
        lzx::encodeE8(reinterpret_cast<std::uint8_t *>(coded.data()), 32768, 0);
        lzx::encodeE8(reinterpret_cast<std::uint8_t *>(coded.data()) + 32768, 40, 32768);
        EXPECT_NE(coded, plain);
        Stream s;
        s.bits(1, 1).bits(12000000 >> 16, 16).bits(12000000 & 0xFFFF, 16).blockHeader(3, 32768 + 40).align();
        s.bytes(repeats + coded.substr(0, 32768));
        rows.push_back(
            {"stored block across frames, calls translated", {{s.take(), 32768}, {coded.substr(32768), 40}}, plain});
    }
    {
        // A verbatim block of 'a's, as many as make the stored block's header
        // after it end on a word: its padding is then a whole word.
        Stream s;
        s.bits(0, 1);
        s.bits(1, 3).bits(0, 16).bits(0, 8); // the block's size comes below
        trees(s, treeOf(kMain15, {{'a', 1}, {'b', 1}}), treeOf(lzx::kLengthSymbols, {{0, 1}, {1, 1}}));
        const std::size_t literals = 16 + (16 - (s.bitCount() + 27) % 16) % 16;
        Stream t;
        t.bits(0, 1).blockHeader(1, static_cast<std::uint32_t>(literals));
        trees(t, treeOf(kMain15, {{'a', 1}, {'b', 1}}), treeOf(lzx::kLengthSymbols, {{0, 1}, {1, 1}}));
        for (std::size_t i = 0; i < literals; ++i)
            t.bits(0, 1);
        t.blockHeader(3, 2);
        EXPECT_EQ(t.bitCount() % 16, 0u);
        t.bits(0, 16).bytes(repeats + "zz");
        rows.push_back({"stored block after a word-aligned header",
                        {{t.take(), static_cast<std::uint16_t>(literals + 2)}},
                        std::string(literals, 'a') + "zz"});
    }
    return rows;
}

} // namespace

namespace {

// Decodes the frames with the decoder itself; the reason when one fails.
std::string decodeDirectly(const std::vector<HandBlock> &frames, std::string &out)
{
    lzx::Decoder decoder;
    decoder.start(15);
    for (const HandBlock &frame : frames) {
        const auto result = decoder.decodeFrame(
            {reinterpret_cast<const std::uint8_t *>(frame.bytes.data()), frame.bytes.size()}, frame.size);
        if (result.error)
            return result.error;
        out.append(reinterpret_cast<const char *>(result.data.data()), result.data.size());
    }
    return "";
}

std::string cabinetOf(const std::vector<HandBlock> &frames, std::size_t size)
{
    return handCabinet({HandFile{"f.bin", std::string(size, '\0')}}, TCOMPfromLZXWindow(15), frames);
}

std::size_t sizeOf(const std::vector<HandBlock> &frames)
{
    std::size_t size = 0;
    for (const HandBlock &frame : frames)
        size += frame.size;
    return size;
}

} // namespace

TEST(LzxDecoder, HandWrittenStreamsDecodeAsTheFormatSays)
{
    ScratchDir dir("lzxdec-hand");
    for (const HandStream &row : handStreams()) {
        SCOPED_TRACE(row.what);
        std::string out;
        EXPECT_EQ(decodeDirectly(row.frames, out), "");
        EXPECT_TRUE(out == row.output);
        // The reader and cabextract (libmspack) read the stream in a cabinet.
        const fs::path cabinet = dir / "hand.cab";
        writeFile(cabinet, cabinetOf(row.frames, row.output.size()));
        CabinetReader::open(cabinet.string()).extract(0, (dir / "ours").string());
        EXPECT_TRUE(readFile(dir / "ours") == row.output);
        fs::remove(dir / "ours");
        fs::remove_all(dir / "theirs");
        fs::create_directories(dir / "theirs");
        const CommandResult theirs =
            runProgram({"cabextract", "-q", "-d", (dir / "theirs").string(), cabinet.string()});
        EXPECT_EQ(theirs.status, 0) << theirs.output();
        EXPECT_TRUE(readFile(dir / "theirs" / "f.bin") == row.output);
    }
}

TEST(LzxDecoder, RefusesDamagedStreamsWithACabinetError)
{
    const unsigned repeat0len2 = 256;
    auto smallTrees = [&](Stream &s) {
        trees(s, treeOf(kMain15, {{'a', 1}, {repeat0len2, 1}}), treeOf(lzx::kLengthSymbols, {{0, 1}, {1, 1}}));
    };
    struct Row {
        const char *what;
        std::function<void(Stream &)> write;
        std::vector<std::uint16_t> sizes; // of the frames; the stream goes in the first
        const char *reason;
    };
    const std::vector<Row> rows = {
        {"an over-subscribed tree",
         [](Stream &s) {
             s.bits(0, 1).blockHeader(1, 10);
             for (int i = 0; i < 20; ++i)
                 s.bits(1, 4);
         },
         {10},
         "a damaged tree"},
        {"a match before the folder's start",
         [&](Stream &s) {
             s.bits(0, 1).blockHeader(1, 5);
             smallTrees(s);
             s.bits(1, 1); // R0 = 1 at the first byte
         },
         {5},
         "before the start of the folder"},
        {"a match past its block",
         [&](Stream &s) {
             s.bits(0, 1).blockHeader(1, 3);
             smallTrees(s);
             s.bits(0, 1).bits(0, 1).bits(1, 1);
         },
         {4},
         "past the end of its block or frame"},
        {"a match past the frame",
         [&](Stream &s) {
             s.bits(0, 1).blockHeader(1, 100);
             smallTrees(s);
             s.bits(0, 1).bits(0, 1).bits(1, 1);
         },
         {3},
         "past the end of its block or frame"},
        {"a stored block cut short",
         [](Stream &s) { s.bits(0, 1).blockHeader(3, 100).align().bytes(std::string(12 + 50, '\1')); },
         {100},
         "a stored block ends early"},
        {"a block of an unknown type", [](Stream &s) { s.bits(0, 1).blockHeader(0, 10); }, {10}, "unknown type"},
        {"a block of no bytes", [](Stream &s) { s.bits(0, 1).blockHeader(1, 0); }, {10}, "no bytes"},
        {"tokens missing",
         [&](Stream &s) {
             s.bits(0, 1).blockHeader(1, 30000);
             smallTrees(s);
         },
         {30000},
         "ends early"},
        {"a short frame before another",
         [](Stream &s) { s.bits(0, 1).blockHeader(3, 200).align().bytes(std::string(12 + 100, '\1')); },
         {100, 100},
         "a frame of a wrong size"},
    };
    ScratchDir dir("lzxdec-hostile");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Stream s;
        row.write(s);
        std::vector<HandBlock> frames = {{s.take(), row.sizes[0]}};
        for (std::size_t i = 1; i < row.sizes.size(); ++i)
            frames.push_back({std::string(row.sizes[i], '\1'), row.sizes[i]});
        std::string out;
        EXPECT_NE(decodeDirectly(frames, out).find(row.reason), std::string::npos) << decodeDirectly(frames, out);
        const fs::path cabinet = dir / "bad.cab";
        writeFile(cabinet, cabinetOf(frames, sizeOf(frames)));
        try {
            CabinetReader::open(cabinet.string()).extract(0, (dir / "out").string());
            ADD_FAILURE() << "extracted";
        } catch (const CabinetError &e) {
            EXPECT_EQ(e.code(), CabinetFault::Decompression) << e.what();
            EXPECT_NE(e.reason().find(row.reason), std::string::npos) << e.reason();
        }
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// The call translation covers the stream's first 1 GiB only: the frame that
// ends there is turned back, the next one is left as it is. Stored blocks of
// 8 MiB carry the stream; only the two frames around the limit hold a call.
TEST(LzxDecoder, UndoesTheCallTranslationInTheFirstGibibyteOnly)
{
    lzx::Decoder decoder;
    decoder.start(15);
    const std::size_t framesPerBlock = 256, lastTranslated = 32767;
    const std::string zeros(lzx::kFrameSize, '\0');
    std::string call = zeros;
    call.replace(100, 5, "\xE8" + le32(1000)); // an absolute target, as the encoder writes it
    const std::string repeats = le32(1) + le32(1) + le32(1);
    for (std::size_t k = 0; k <= lastTranslated + 1; ++k) {
        const bool probe = k >= lastTranslated;
        std::string in;
        if (k % framesPerBlock == 0) {
            Stream s;
            if (k == 0)
                s.bits(1, 1).bits(12000000 >> 16, 16).bits(12000000 & 0xFFFF, 16);
            s.blockHeader(3, framesPerBlock * lzx::kFrameSize).align();
            in = s.take() + repeats;
        }
        if (!in.empty() || probe)
            in += probe ? call : zeros;
        const std::string &bytes = in.empty() ? zeros : in;
        const auto frame =
            decoder.decodeFrame({reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()}, lzx::kFrameSize);
        ASSERT_FALSE(frame.error) << "frame " << k << ": " << frame.error;
        ASSERT_EQ(frame.data.size(), lzx::kFrameSize);
        if (!probe)
            continue;
        std::string expected = call;
        if (k == lastTranslated)
            expected.replace(101, 4, le32(static_cast<std::uint32_t>(1000 - std::int64_t(k * lzx::kFrameSize + 100))));
        EXPECT_TRUE(std::string(frame.data.begin(), frame.data.end()) == expected) << "frame " << k;
    }
}
