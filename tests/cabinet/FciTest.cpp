#include "support/CabinetTestSupport.h"

#include "cabinet/CabinetReader.h"
#include "cabinet/Fci.h"
#include "cabinet/FciCallbacks.h"
#include "platform/DosAttributes.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using namespace sarnith::cabinet;
using namespace sarnith::test;

namespace {

class FciTest : public ::testing::Test {
protected:
    ScratchDir dir;

    // Writes a cabinet of the given files straight through the interface and
    // returns which of them were added.
    std::vector<bool> writeCabinet(const std::string &cabinet, const std::vector<std::string> &files, ULONG maxSize,
                                   unsigned threads, std::vector<int> *errors = nullptr, ULONG folderThreshold = 900000,
                                   std::vector<int> *reasons = nullptr, std::size_t memory = std::size_t(32) << 20)
    {
        writeFile(cabinet, "");
        CCAB ccab = cabinetSettingsFor(cabinet, maxSize, folderThreshold);
        ERF erf;
        HFCI context = callbacks::create(erf, ccab);
        EXPECT_NE(context, nullptr);
        FCISetThreadCount(context, threads);
        FCISetDataMemory(context, memory);
        std::vector<bool> added;
        for (const auto &file : files) {
            std::string source = file, name = sarnith::platform::fileNamePart(file);
            bool ok = FCIAddFile(context, source.data(), name.data(), 0, nullptr, callbacks::status,
                                 callbacks::getOpenInfo, tcompTYPE_MSZIP);
            added.push_back(ok);
            if (errors)
                errors->push_back(ok ? 0 : erf.erfOper);
            if (reasons)
                reasons->push_back(ok ? 0 : erf.erfType);
        }
        EXPECT_TRUE(FCIFlushCabinet(context, 0, nullptr, callbacks::status));
        EXPECT_TRUE(FCIDestroy(context));
        return added;
    }

    static unsigned header16(const std::string &cabinet, std::size_t offset)
    {
        std::string bytes = readFile(cabinet);
        return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
    }
};

TEST_F(FciTest, RefusesOnlyWhatWouldReallyPassTheMaximumCabinetSize)
{
    std::string a = dir / "a.bin", b = dir / "b.bin", c = dir / "c.txt", d = dir / "d.txt";
    writeFile(a, noiseBytes(40000, 1));
    writeFile(b, noiseBytes(60000, 2));
    writeFile(c, std::string(150000, 'x'));
    writeFile(d, textBytes(10000, 3));
    // b does not fit even compressed; c would not fit stored, but compressed it does.
    const ULONG limit = 90000;
    std::string first;
    for (unsigned threads : {1u, 4u}) {
        for (std::size_t memory : {std::size_t(32) << 20, std::size_t(0)}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(memory) + " bytes in memory");
            std::string cabinet = dir / "limit.cab";
            std::vector<int> errors, reasons;
            EXPECT_EQ(writeCabinet(cabinet, {a, b, c, d}, limit, threads, &errors, 900000, &reasons, memory),
                      (std::vector<bool>{true, false, true, true}));
            EXPECT_EQ(errors[1], FCIERR_CAB_FILE);
            EXPECT_EQ(reasons[1], FCIREFUSED_CABINET_FULL);
            EXPECT_LE(fs::file_size(cabinet), limit);
            if (first.empty()) {
                first = readFile(cabinet);
                EXPECT_EQ(readBackByAll(cabinet, {{"a.bin", a}, {"c.txt", c}, {"d.txt", d}}), "");
            } else {
                EXPECT_TRUE(readFile(cabinet) == first);
            }
        }
    }
}

TEST_F(FciTest, StartsANewFolderOncePastTheThreshold)
{
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(dir / ("part" + std::to_string(i)));
        writeFile(files.back(), textBytes(500000, i));
    }
    std::string cabinet = dir / "folders.cab";
    writeCabinet(cabinet, files, 999999999, 2);
    // 500000 and 1000000 bytes do not pass 900000 before the second file; they do before the third.
    EXPECT_EQ(header16(cabinet, 26), 2u);
    EXPECT_EQ(header16(cabinet, 28), 3u);
    EXPECT_EQ(header16(cabinet, 32), 12345u);
    EXPECT_EQ(readBackByAll(cabinet, {{"part0", files[0]}, {"part1", files[1]}, {"part2", files[2]}}), "");
}

TEST_F(FciTest, StopsAtTheLastOrdinaryFolderNumberAndFileCount)
{
    const std::string one = dir / "one.txt";
    writeFile(one, "1");
    struct Case {
        const char *what;
        ULONG folderThreshold; // 0: every file opens a folder of its own
        std::size_t stored;
        int reason;
        unsigned folders;
    };
    // Folder numbers 0xFFFD to 0xFFFF would mean "continued"; a cabinet counts at most 0xFFFF files.
    const Case cases[] = {{"folders", 0, 0xFFFD, FCIREFUSED_TOO_MANY_FOLDERS, 0xFFFD},
                          {"files", 900000, 0xFFFF, FCIREFUSED_TOO_MANY_FILES, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> files(c.stored + 2, one);
        const std::string cabinet = dir / "many.cab";
        std::vector<int> errors, reasons;
        const auto added = writeCabinet(cabinet, files, 999999999, 1, &errors, c.folderThreshold, &reasons);
        EXPECT_EQ(std::count(added.begin(), added.end(), true), static_cast<long>(c.stored));
        EXPECT_EQ(errors.back(), FCIERR_CAB_FILE);
        EXPECT_EQ(reasons.back(), c.reason);
        EXPECT_EQ(header16(cabinet, 26), c.folders);
        EXPECT_EQ(header16(cabinet, 28), c.stored);
        // 7-Zip: libmspack takes minutes over sixty thousand folders.
        auto test = runCommand("7zz t " + shellQuote(cabinet));
        EXPECT_EQ(test.status, 0) << test.output();
    }
}

TEST_F(FciTest, RefusesUnusableInputAndGoesOn)
{
    std::string good = dir / "good.txt", folder = dir / "folder";
    writeFile(good, "good");
    fs::create_directory(folder);
    writeFile(dir / "x.cab", "");
    CCAB ccab;
    ccab.cb = 999999999;
    ccab.cbFolderThresh = 900000;
    std::strcpy(ccab.szCab, "x.cab");
    std::strcpy(ccab.szCabPath, (dir.path().string() + "/").c_str());
    ERF erf;
    HFCI context = callbacks::create(erf, ccab);
    ASSERT_NE(context, nullptr);
    std::string longName(300, 'l');
    struct Case {
        std::string source, name;
        TCOMP type;
        int error;
    };
    const Case cases[] = {{dir / "missing", "missing", tcompTYPE_MSZIP, FCIERR_OPEN_SRC},
                          {folder, "folder", tcompTYPE_MSZIP, FCIERR_OPEN_SRC},
                          {good, longName, tcompTYPE_MSZIP, FCIERR_CAB_FILE},
                          // Readers would make directories of these.
                          {good, "sub\\good.txt", tcompTYPE_MSZIP, FCIERR_CAB_FILE},
                          {good, "sub/good.txt", tcompTYPE_MSZIP, FCIERR_CAB_FILE},
                          {good, "good.txt", 3 /* LZX */, FCIERR_BAD_COMPR_TYPE}};
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        erf = ERF{};
        EXPECT_FALSE(FCIAddFile(context, c.source.data(), c.name.data(), 0, nullptr, callbacks::status,
                                callbacks::getOpenInfo, c.type));
        EXPECT_EQ(erf.erfOper, c.error);
        EXPECT_TRUE(erf.fError);
    }
    std::string name = "good.txt";
    EXPECT_TRUE(FCIAddFile(context, good.data(), name.data(), 0, nullptr, callbacks::status, callbacks::getOpenInfo,
                           tcompTYPE_MSZIP));
    EXPECT_TRUE(FCIFlushCabinet(context, 0, nullptr, callbacks::status));
    EXPECT_TRUE(FCIDestroy(context));
    EXPECT_EQ(readBackByAll(dir / "x.cab", {{"good.txt", good}}), "");
}

// A source whose reads fail after a number of bytes, as on a failing disk.
struct FlakySource {
    std::string path;
    INT_PTR handle = -1;
    UINT left = 0;
} flaky;

INT_PTR flakyOpenInfo(char *name, USHORT *date, USHORT *time, USHORT *attributes, int *err, void *pv)
{
    INT_PTR handle = callbacks::getOpenInfo(name, date, time, attributes, err, pv);
    if (name == flaky.path)
        flaky.handle = handle;
    return handle;
}

UINT flakyRead(INT_PTR hf, void *memory, UINT cb, int *err, void *pv)
{
    if (hf != flaky.handle)
        return callbacks::read(hf, memory, cb, err, pv);
    if (cb <= flaky.left) {
        flaky.left -= cb;
        return callbacks::read(hf, memory, cb, err, pv);
    }
    UINT n = callbacks::read(hf, memory, flaky.left, err, pv);
    flaky.handle = -1;
    *err = EIO;
    return n;
}

TEST_F(FciTest, SourceThatFailsToReadLeavesAValidCabinet)
{
    const std::string a = dir / "a.txt", b = dir / "b.bin", c = dir / "c.txt";
    writeFile(a, textBytes(50000, 1));
    writeFile(b, noiseBytes(100000, 2));
    writeFile(c, textBytes(30000, 3));
    // Failing at the start, inside a block and at a block's end.
    for (UINT readable : {0u, 40000u, 65536u - 50000u, 65536u}) {
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(readable) + " bytes readable, " + std::to_string(threads) + " threads");
            const std::string cabinet = dir / "flaky.cab";
            writeFile(cabinet, "");
            CCAB ccab;
            ccab.cb = 999999999;
            ccab.cbFolderThresh = 900000;
            std::strcpy(ccab.szCab, "flaky.cab");
            std::strcpy(ccab.szCabPath, (dir.path().string() + "/").c_str());
            ERF erf;
            HFCI context = FCICreate(&erf, callbacks::filePlaced, callbacks::alloc, callbacks::free, callbacks::open,
                                     flakyRead, callbacks::write, callbacks::close, callbacks::seek, callbacks::remove,
                                     callbacks::getTempFile, &ccab, nullptr);
            ASSERT_NE(context, nullptr);
            FCISetThreadCount(context, threads);
            flaky = FlakySource{b, -1, readable};
            std::vector<int> errors;
            for (std::string source : {a, b, c}) {
                std::string name = sarnith::platform::fileNamePart(source);
                errors.push_back(FCIAddFile(context, source.data(), name.data(), 0, nullptr, callbacks::status,
                                            flakyOpenInfo, tcompTYPE_MSZIP)
                                     ? 0
                                     : erf.erfOper);
            }
            EXPECT_EQ(errors, (std::vector<int>{0, FCIERR_READ_SRC, 0}));
            EXPECT_TRUE(FCIFlushCabinet(context, 0, nullptr, callbacks::status));
            EXPECT_TRUE(FCIDestroy(context));
            EXPECT_EQ(readBackByAll(cabinet, {{"a.txt", a}, {"c.txt", c}}), "");
        }
    }
}

TEST_F(FciTest, FlagsOnlyUtf8NamesAsUtf8)
{
    // A Latin-1 name is no UTF-8: flagged as such, cabextract would replace its letter.
    const std::string latin1 = dir / "caf\xe9.txt", utf8 = dir / "\xc3\xbc.txt";
    writeFile(latin1, "latin-1");
    writeFile(utf8, "utf-8");
    const std::string cabinet = dir / "names.cab";
    writeCabinet(cabinet, {latin1, utf8}, 999999999, 1);
    auto reader = sarnith::cabinet::CabinetReader::open(cabinet);
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_FALSE(reader.entries()[0].has(_A_NAME_IS_UTF));
    EXPECT_TRUE(reader.entries()[1].has(_A_NAME_IS_UTF));
    const std::string out = dir / "out";
    auto extracted = runCommand("cabextract -q -d " + shellQuote(out) + " " + shellQuote(cabinet));
    EXPECT_EQ(extracted.status, 0) << extracted.output();
    EXPECT_EQ(readFile(out + "/caf\xe9.txt"), "latin-1");
    EXPECT_EQ(readFile(out + "/\xc3\xbc.txt"), "utf-8");
}

TEST(FciCallbacksTest, OpenNeverCreatesAFile)
{
    ScratchDir dir;
    std::string path = dir / "absent";
    int err = 0;
    EXPECT_EQ(callbacks::open(path.data(), FCI_OPEN_READWRITE, 0, &err, nullptr), -1);
    EXPECT_EQ(err, ENOENT);
    EXPECT_FALSE(fs::exists(path));
}

TEST(FciCallbacksTest, TemporaryFileNameMustFitTheBuffer)
{
    ScratchDir dir;
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    char small[8];
    EXPECT_FALSE(callbacks::getTempFile(small, sizeof small, nullptr));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    char name[256];
    ASSERT_TRUE(callbacks::getTempFile(name, sizeof name, nullptr));
    EXPECT_EQ(sarnith::platform::directoryPart(name), dir.path().string() + "/");
    EXPECT_EQ(sarnith::platform::fileNamePart(name).substr(0, 2), "tp");
    EXPECT_EQ(fs::file_size(name), 0u);
    ::unsetenv("TMPDIR");
}

TEST(FciCallbacksTest, DosDateTimeClampsToTheFormatsRange)
{
    USHORT date, time;
    sarnith::platform::dosDateTime(0, date, time); // 1970: before DOS time began
    EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(time, 0);
}

} // namespace
