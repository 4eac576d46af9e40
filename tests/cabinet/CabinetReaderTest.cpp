#include "support/FailingWrites.h"
#include "support/HandCabinets.h"

#include "cabinet/CabinetLocator.h"
#include "cabinet/CabinetReader.h"
#include "platform/ExecutableImage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace sarnith::test;
using sarnith::cabinet::CabinetError;
using sarnith::cabinet::CabinetFault;
using sarnith::cabinet::CabinetReader;

namespace {

// Files with set modification times, packed by gcab stored and with MSZIP.
class GcabCabinets : public ::testing::Test {
protected:
    ScratchDir dir{"reader"};
    struct Source {
        std::string name;
        std::string data;
        const char *stamp;
    };
    std::vector<Source> sources{
        {"readme.txt", "hello, cabinet\n", "2019-03-04 05:06:08"},
        {"big.bin", sampleBytes(150000, 1), "2001-12-31 23:59:58"},
        {"empty.dat", "", "1999-07-01 00:00:00"},
    };

    fs::path make(const std::string &cabName, bool mszip)
    {
        std::string names;
        for (const auto &s : sources) {
            writeFile(dir / s.name, s.data);
            runCommand("touch -d " + shellQuote(s.stamp) + " " + shellQuote(s.name), dir.path());
            names += " " + shellQuote(s.name);
        }
        CommandResult r =
            runCommand(std::string("gcab -c ") + (mszip ? "-z " : "") + shellQuote(cabName) + names, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        return dir / cabName;
    }

    static std::tm localTimeOf(const fs::path &path)
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        std::tm t{};
        ::localtime_r(&st.st_mtime, &t);
        return t;
    }
};

CabinetError openError(const fs::path &path)
{
    try {
        CabinetReader::open(path.string());
    } catch (const CabinetError &e) {
        return e;
    }
    ADD_FAILURE() << path << " opened";
    return CabinetError(CabinetFault::BadArgument, "", "");
}

} // namespace

TEST_F(GcabCabinets, ListingAndExtractedBytesMatchWhatGcabStored)
{
    for (bool mszip : {false, true}) {
        SCOPED_TRACE(mszip ? "MSZIP" : "stored");
        fs::path cab = make(mszip ? "z.cab" : "s.cab", mszip);
        CabinetReader reader = CabinetReader::open(cab.string());
        ASSERT_EQ(reader.entries().size(), sources.size());
        EXPECT_FALSE(reader.truncated());
        EXPECT_EQ(reader.length(), fs::file_size(cab));
        ASSERT_EQ(reader.folders().size(), 1u);
        EXPECT_EQ(reader.folders()[0].compression, mszip ? "MSZIP" : "None");

        fs::path out = dir / "out";
        fs::create_directories(out);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const auto &e = reader.entries()[i];
            const auto &s = sources[i];
            SCOPED_TRACE(s.name);
            EXPECT_EQ(e.name, s.name);
            EXPECT_EQ(e.size, s.data.size());
            std::tm t = localTimeOf(dir / s.name);
            EXPECT_EQ(e.year, t.tm_year + 1900);
            EXPECT_EQ(e.month, t.tm_mon + 1);
            EXPECT_EQ(e.day, t.tm_mday);
            EXPECT_EQ(e.hour, t.tm_hour);
            EXPECT_EQ(e.minute, t.tm_min);
            EXPECT_EQ(e.second, t.tm_sec);

            reader.extract(i, (out / s.name).string());
            EXPECT_EQ(readFile(out / s.name), s.data);
            EXPECT_EQ(fs::last_write_time(out / s.name), fs::last_write_time(dir / s.name));
        }
        // Nothing but the extracted files is left in the directory.
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()),
                  static_cast<long>(sources.size()));
        fs::remove_all(out);
    }
}

TEST_F(GcabCabinets, ListingAgreesWithCabextract)
{
    fs::path cab = make("z.cab", true);
    CommandResult r = runCommand("cabextract -l " + shellQuote(cab.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    CabinetReader reader = CabinetReader::open(cab.string());
    for (const auto &e : reader.entries()) {
        char line[512];
        std::snprintf(line, sizeof line, "%10u | %02d.%02d.%04d %02d:%02d:%02d | %s", e.size, e.day, e.month, e.year,
                      e.hour, e.minute, e.second, e.name.c_str());
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
}

TEST_F(GcabCabinets, DamagedAndTruncatedDataIsAnErrorAndLeavesNoFile)
{
    fs::path cab = make("z.cab", true);
    const std::string good = readFile(cab);
    // The first data block starts where the folder entry says.
    const std::size_t dataStart = static_cast<unsigned char>(good[36]) | static_cast<unsigned char>(good[37]) << 8;

    std::string flipped = good;
    for (std::size_t i = dataStart + 8 + 40; i < dataStart + 8 + 48; ++i)
        flipped[i] = static_cast<char>(~flipped[i]);
    writeFile(dir / "flipped.cab", flipped);
    writeFile(dir / "truncated.cab", good.substr(0, good.size() / 2));

    for (const char *name : {"flipped.cab", "truncated.cab"}) {
        SCOPED_TRACE(name);
        fs::path out = dir / "out";
        fs::create_directories(out);
        CabinetReader reader = CabinetReader::open((dir / name).string());
        EXPECT_EQ(reader.truncated(), std::string(name) == "truncated.cab");
        try {
            reader.extract(1, (out / "big.bin").string()); // big.bin spans every data block
            FAIL() << "damaged data extracted";
        } catch (const CabinetError &e) {
            EXPECT_NE(std::string(e.what()).find("big.bin"), std::string::npos) << e.what();
            EXPECT_EQ(e.path(), (dir / name).string());
        }
        EXPECT_TRUE(fs::is_empty(out));
        fs::remove_all(out);
    }
}

TEST(CabinetReader, FilesThatAreNoCabinetGiveAnErrorWithTheReason)
{
    ScratchDir dir("reader-bad");
    writeFile(dir / "text.txt", "this is no cabinet at all, just words\n");
    writeFile(dir / "short", "MS");
    // Right signature, nonsense after it: a header that claims more than the
    // file holds, and one that holds no folders or files.
    writeFile(dir / "header-only", "MSCF" + std::string(40, '\xff'));
    writeFile(dir / "empty-header", "MSCF" + std::string(40, '\0'));
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        const char *name;
        CabinetFault code;
    } cases[] = {
        {"missing", CabinetFault::Open},
        {"folder", CabinetFault::Open},
        {"fifo", CabinetFault::Open}, // refused, not waited on for a writer
        {"text.txt", CabinetFault::NotACabinet},
        {"short", CabinetFault::NotACabinet},
        {"header-only", CabinetFault::Read},
        {"empty-header", CabinetFault::BadFormat},
    };
    for (const auto &c : cases) {
        CabinetError e = openError(dir / c.name);
        EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
        EXPECT_EQ(std::string(e.what()).rfind((dir / c.name).string() + ": ", 0), 0u) << e.what();
    }
    for (const char *name : {"text.txt", "fifo"})
        EXPECT_THROW(CabinetReader::openAppended((dir / name).string()), CabinetError) << name;
}

TEST(CabinetReader, NamesAttributesAndTimesOfAHandWrittenCabinet)
{
    ScratchDir dir("reader-hand");
    std::vector<HandFile> files = {
        {"caf\xe9.txt", "latin-1 name", 2010, 10, 20, 13, 14, 16, 0x20},
        {"\xc3\xbc"
         "ber.txt",
         "utf-8 name", 1980, 1, 1, 0, 0, 0, 0x80},
        {"bad\xff.txt", "flagged utf-8, is not", 2107, 12, 31, 23, 59, 58, 0x80},
        {"locked.txt", "read-only", 2020, 2, 29, 12, 0, 2, 0x01 | 0x02 | 0x04 | 0x20 | 0x40},
        {"big.bin", sampleBytes(70000, 2), 2005, 6, 7, 8, 9, 10, 0x20},
    };
    writeFile(dir / "hand.cab", handCabinet(files, 4711));
    CabinetReader reader = CabinetReader::open((dir / "hand.cab").string());
    EXPECT_EQ(reader.setId(), 4711u);
    const char *expectedNames[] = {"caf\xc3\xa9.txt",
                                   "\xc3\xbc"
                                   "ber.txt",
                                   "bad\xc3\xbf.txt", "locked.txt", "big.bin"};
    ASSERT_EQ(reader.entries().size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto &e = reader.entries()[i];
        const auto &f = files[i];
        EXPECT_EQ(e.name, expectedNames[i]);
        EXPECT_EQ(e.size, f.data.size());
        EXPECT_EQ(e.attributes, f.attributes);
        EXPECT_EQ(std::vector<int>({e.year, e.month, e.day, e.hour, e.minute, e.second}),
                  std::vector<int>({f.year, f.month, f.day, f.hour, f.minute, f.second}))
            << e.name;

        fs::path target = dir / ("x" + std::to_string(i));
        reader.extract(i, target.string());
        EXPECT_EQ(readFile(target), f.data);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        std::tm t{};
        ::localtime_r(&st.st_mtime, &t);
        EXPECT_EQ(std::vector<int>({t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}),
                  std::vector<int>({f.year, f.month, f.day, f.hour, f.minute, f.second}))
            << e.name;
        // Read-only in the cabinet: nobody may write the extracted file.
        EXPECT_EQ((st.st_mode & 0222) == 0, e.has(sarnith::platform::kAttrReadOnly)) << e.name;
    }
}

TEST(CabinetReader, ExtractReplacesLinksAtTheTargetInsteadOfWritingThroughThem)
{
    ScratchDir dir("reader-links");
    writeFile(dir / "hand.cab", handCabinet({{"a.txt", "new contents"}}));
    writeFile(dir / "precious", "keep me");
    fs::create_symlink(dir / "precious", dir / "symlinked");
    fs::create_hard_link(dir / "precious", dir / "hardlinked");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_directories(dir / "a-directory");

    CabinetReader reader = CabinetReader::open((dir / "hand.cab").string());
    for (const char *name : {"symlinked", "hardlinked", "dangling"}) {
        reader.extract(0, (dir / name).string());
        EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
        EXPECT_EQ(readFile(dir / name), "new contents") << name;
    }
    EXPECT_EQ(readFile(dir / "precious"), "keep me");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    // A directory in the way is an error, and no partial file stays behind.
    EXPECT_THROW(reader.extract(0, (dir / "a-directory").string()), CabinetError);
    EXPECT_THROW(reader.extract(0, (dir / "no" / "such" / "dir").string()), CabinetError);
    EXPECT_THROW(reader.extract(1, (dir / "x").string()), CabinetError);
    for (const auto &entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    // Nor under any other name: only what the test made is there.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 6);
}

// The folders libmspack decodes (here Quantum) are read from the file the
// reader opened, like the others: a cabinet swapped in under its name later
// is not what gets extracted.
TEST(CabinetReader, LibmspackFoldersAreReadFromTheFileOpenedNotFromItsName)
{
    ScratchDir dir("reader-swap");
    const auto quantum = [](char fill) {
        RawCabinet cab;
        cab.folders = {RawFolder{0, 1, 0x0F02}};
        cab.files = {{"q.bin", 16}};
        cab.data = storedBlock(std::string(16, fill));
        return cab.bytes();
    };
    writeFile(dir / "kept.cab", quantum('q'));
    CabinetReader::open((dir / "kept.cab").string()).extract(0, (dir / "expected").string());

    writeFile(dir / "in-place.cab", quantum('q'));
    const CabinetReader reader = CabinetReader::open((dir / "in-place.cab").string());
    writeFile(dir / "other.cab", quantum('r'));
    fs::rename(dir / "other.cab", dir / "in-place.cab");
    reader.extract(0, (dir / "got").string());
    EXPECT_EQ(readFile(dir / "got"), readFile(dir / "expected"));

    fs::remove(dir / "in-place.cab");
    reader.extract(0, (dir / "again").string());
    EXPECT_EQ(readFile(dir / "again"), readFile(dir / "expected"));
}

TEST(CabinetReader, AppendedCabinetIsFoundPastLookalikesInThePrefix)
{
    ScratchDir dir("reader-appended");
    const std::string inner = handCabinet({{"inner.txt", "a cabinet inside the cabinet"}});
    const std::string real = handCabinet({{"first.txt", "first"}, {"inner.cab", inner}});
    const std::string decoy = handCabinet({{"decoy.txt", "a complete cabinet in the program"}});
    // The prefix stands in for a program: a bare signature, a whole valid
    // cabinet, more bytes. The real cabinet stores another cabinet as its
    // last file, so that one also ends at the end of the file.
    const std::string prefix = "\x7f"
                               "ELF....MSCF"
                               + std::string(50, 'x') + "MSCF\x01\x02" + decoy + "tail";
    writeFile(dir / "program.exe", prefix + real);

    CabinetReader reader = CabinetReader::openAppended((dir / "program.exe").string());
    EXPECT_EQ(reader.offset(), prefix.size());
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(reader.entries()[1].name, "inner.cab");
    reader.extract(1, (dir / "inner.cab").string());
    EXPECT_EQ(readFile(dir / "inner.cab"), inner);

    // Cut short, no cabinet ends at the end of the file; the last valid one counts.
    writeFile(dir / "cut.exe", prefix + real.substr(0, real.size() - 10));
    CabinetReader cut = CabinetReader::openAppended((dir / "cut.exe").string());
    EXPECT_TRUE(cut.truncated());

    // Opened at an exact offset, the same file gives the same cabinet.
    CabinetReader exact = CabinetReader::open((dir / "program.exe").string(), prefix.size());
    EXPECT_EQ(exact.entries()[0].name, "first.txt");
    EXPECT_EQ(openError(dir / "program.exe").code(), CabinetFault::NotACabinet);
}

TEST(ExecutableImage, SizeOfTheProgramWithoutWhatIsAppended)
{
    ScratchDir dir("reader-elf");
    const fs::path stub = fs::path(SARNITH_BIN_DIR) / "extract.exe";
    const std::uint64_t stubSize = fs::file_size(stub);
    EXPECT_EQ(sarnith::platform::executableImageSize(stub.string()), stubSize);
    writeFile(dir / "sfx.exe", readFile(stub) + handCabinet({{"a", "b"}}));
    EXPECT_EQ(sarnith::platform::executableImageSize((dir / "sfx.exe").string()), stubSize);
    writeFile(dir / "text", "not a program");
    EXPECT_EQ(sarnith::platform::executableImageSize((dir / "text").string()), 0u);
    EXPECT_EQ(sarnith::platform::executableImageSize((dir / "missing").string()), 0u);
    // A program whose header claims more than the file holds is not measured.
    writeFile(dir / "cut.exe", readFile(stub).substr(0, 4096));
    EXPECT_EQ(sarnith::platform::executableImageSize((dir / "cut.exe").string()), 0u);
}

TEST(CabinetReader, AShortWriteIsAnErrorLeavesNoFileAndSparesTheNextFile)
{
    ScratchDir dir("reader-fsize");
    fs::create_directories(dir / "src");
    writeFile(dir / "src" / "big.bin", sampleBytes(50000, 8));
    writeFile(dir / "src" / "small.txt", "after the big one");
    ASSERT_EQ(runCommand("gcab -c -z ../two.cab big.bin small.txt", dir / "src").status, 0);
    fs::create_directories(dir / "out");
    writeFile(dir / "out" / "big.bin", "old contents");
    // A file size limit in a child, so that the write fails whatever our rights.
    const int code = underFileSizeLimit(20000, [&] {
        int code = 0;
        try {
            CabinetReader reader = CabinetReader::open((dir / "two.cab").string());
            try {
                reader.extract(0, (dir / "out" / "big.bin").string());
                code = 1;
            } catch (const CabinetError &e) {
                if (e.code() != CabinetFault::Write || std::string(e.what()).find("big.bin") == std::string::npos)
                    code = 2;
            }
            // The failure does not stick to the rest of the folder.
            reader.extract(1, (dir / "out" / "small.txt").string());
        } catch (const CabinetError &) {
            code = 3;
        }
        return code;
    });
    ASSERT_NE(code, -1);
    EXPECT_EQ(code, 0) << "1: no error, 2: wrong error, 3: next file failed";
    // The old file is untouched and no partial one lies beside it.
    EXPECT_EQ(readFile(dir / "out" / "big.bin"), "old contents");
    EXPECT_EQ(readFile(dir / "out" / "small.txt"), "after the big one");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);
}

TEST(CabinetLocator, ManyLookalikesCostOnePassAndAFewTableReads)
{
    ScratchDir dir("locator");
    // Every 64 bytes a header that states a cabinet ending exactly at the end
    // of the file, whose one file names a folder the cabinet does not have.
    const std::size_t count = 10000, stride = 64, size = count * stride;
    std::string lookalikes(size, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        char *h = lookalikes.data() + i * stride;
        std::memcpy(h, "MSCF", 4);
        const std::uint32_t length = static_cast<std::uint32_t>(size - i * stride);
        for (int b = 0; b < 4; ++b)
            h[8 + b] = static_cast<char>(length >> (8 * b));
        h[16] = 36; // the file records right after the header
        h[24] = 3;  // version 1.3
        h[25] = 1;
        h[28] = 1; // one file, no folders
    }
    // A byte in front, so that the lister searches them as it would a program.
    writeFile(dir / "lookalikes", "#" + lookalikes);
    std::string mscf;
    for (int i = 0; i < (1 << 20); ++i)
        mscf += "MSCF";
    writeFile(dir / "mscf", "#" + mscf);
    for (const char *name : {"lookalikes", "mscf"}) {
        const sarnith::cabinet::CabinetSearch search = sarnith::cabinet::locateCabinet((dir / name).string());
        EXPECT_FALSE(search.offset) << name;
        EXPECT_LE(search.tablesRead, 32u) << name;
        CommandResult r =
            runCommand(shellQuote((fs::path(SARNITH_BIN_DIR) / "cabarc").string()) + " l " + name, dir.path());
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("not a cabinet"), std::string::npos) << r.err;
    }
}
