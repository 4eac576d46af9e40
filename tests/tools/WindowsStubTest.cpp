// The Windows self-extractor stub, run under wine as a Windows user runs it:
// programs made by sarnith-cli for the Windows target, and hand-made
// cabinets with names Windows cannot take. Headless: no display, wine's
// messages off, its prefix in the build folder (CTest starts one wineserver
// for the run and stops it at the end).

#include "HeadlessWine.h"
#include "support/HandCabinets.h"

#include "cabinet/CabinetReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace sarnith::test;

namespace {

const fs::path kBin = SARNITH_BIN_DIR;
const fs::path kWindowsStub = kBin / "extract-windows.exe";

// Its output as a Windows console program writes it: lines end in CR LF.
std::string lines(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

CommandResult underWine(const fs::path &program, const fs::path &directory)
{
    CommandResult r = runProgram({SARNITH_WINE, program.string()}, directory);
    r.out = lines(r.out);
    r.err = lines(r.err);
    return r;
}

std::map<std::string, std::string> filesIn(const fs::path &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = e.is_regular_file() ? readFile(e.path()) : std::string("(not a file)");
    return files;
}

// The DOS attributes wine keeps beside a file (hidden and others that POSIX
// has no bit for); -1 where the file system keeps no such attribute.
int wineAttributes(const fs::path &file)
{
    char value[32] = {};
    const ssize_t n = ::getxattr(file.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    return n < 0 ? (errno == ENODATA ? 0 : -1) : static_cast<int>(std::strtol(value, nullptr, 16));
}

bool writable(const fs::path &file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && (st.st_mode & 0222) != 0;
}

// A self-extracting program of the Windows stub and `cabinet`, as the
// compression run assembles one.
fs::path windowsProgram(const fs::path &path, const std::string &cabinet)
{
    writeFile(path, readFile(kWindowsStub) + cabinet);
    return path;
}

// Bytes like x86 code, full of E8 calls: what LZX's call translation is for.
std::string callBytes(std::size_t size)
{
    std::string out;
    for (std::uint32_t i = 0; out.size() < size; ++i) {
        out += "\x48\x89\xE5\xE8";
        const std::uint32_t target = (i * 2654435761u) % 9000 - 4500;
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>(target >> (8 * b));
        out += static_cast<char>(i % 7);
    }
    out.resize(size);
    return out;
}

} // namespace

TEST(WindowsStub, IsASmallPeProgramImportingSystemDllsOnly)
{
    ASSERT_TRUE(fs::is_regular_file(kWindowsStub));
    EXPECT_LE(fs::file_size(kWindowsStub), 1u << 20);
    CommandResult kind = runProgram({"file", "-b", kWindowsStub.string()});
    EXPECT_EQ(kind.out.rfind("PE32+ executable (console) x86-64", 0), 0u) << kind.out;
    CommandResult dump = runProgram({"x86_64-w64-mingw32-objdump", "-p", kWindowsStub.string()});
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::set<std::string> dlls;
    for (std::size_t at = dump.out.find("DLL Name: "); at != std::string::npos;
         at = dump.out.find("DLL Name: ", at + 1))
        dlls.insert(dump.out.substr(at + 10, dump.out.find('\n', at) - at - 10));
    EXPECT_EQ(dlls, (std::set<std::string>{"KERNEL32.dll", "msvcrt.dll"}));
}

// Programs made by sarnith-cli for Windows, unpacked under wine byte for
// byte, with their times, read-only files and exit status 0; cabextract
// reads the same program to the same files.
TEST(WindowsStub, UnpacksProgramsMadeForWindowsByteForByte)
{
    struct Source {
        std::string name;
        std::string data;
        bool readOnly = false;
    };
    struct Case {
        const char *what;
        std::vector<Source> files;
        std::size_t minFolders = 1;
        const char *compression = "mszip";
    };
    const std::vector<Case> cases = {
        {"LZX folders, E8 calls across frames",
         {{"code.bin", callBytes(300000)}, {"empty.dat", ""}, {"data.bin", sampleBytes(200001, 5)}},
         1,
         "lzx:16"},
        {"several folders",
         {{"one.bin", sampleBytes(500000, 1)},
          {"two.bin", sampleBytes(500000, 2)},
          {"three.bin", sampleBytes(500000, 3)}},
         2},
        {"a 0-byte file", {{"empty.dat", ""}, {"after.txt", "after the empty one\n"}}},
        {"blanks and UTF-8 in names",
         {{"read me.txt", "blanks\n"}, {"Grüße ñ.txt", "latin\n"}, {"日本語 テキスト.txt", "wide\n"}}},
        {"read-only files", {{"locked.txt", "read only\n", true}, {"open.txt", "writable\n"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("winstub");
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "work");
        fs::create_directories(dir / "cabextract");
        std::vector<std::string> command = {(kBin / "sarnith-cli").string(),
                                            "compress",
                                            "--name",
                                            "pkg",
                                            "--dir",
                                            dir.path().string(),
                                            "--self-extracting",
                                            "--target",
                                            "windows",
                                            "--compression",
                                            c.compression,
                                            "-q"};
        for (const Source &f : c.files) {
            writeFile(dir / "src" / f.name, f.data);
            runCommand("touch -d '2019-07-08 09:10:12' " + shellQuote(f.name), dir / "src");
            if (f.readOnly)
                fs::permissions(dir / "src" / f.name, fs::perms::owner_read | fs::perms::group_read);
            command.push_back((dir / "src" / f.name).string());
        }
        CommandResult made = runProgram(command);
        ASSERT_EQ(made.status, 0) << made.err;
        const fs::path program = dir / "pkg.exe";
        EXPECT_EQ(readFile(program).compare(0, fs::file_size(kWindowsStub), readFile(kWindowsStub)), 0);
        EXPECT_GE(sarnith::cabinet::CabinetReader::openAppended(program.string()).folders().size(), c.minFolders);

        CommandResult r = underWine(program, dir / "work");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::map<std::string, std::string> expected;
        for (const Source &f : c.files)
            expected[f.name] = f.data;
        EXPECT_EQ(filesIn(dir / "work"), expected);
        for (const Source &f : c.files) {
            EXPECT_NE(r.out.find(f.name + "\n"), std::string::npos) << r.out;
            EXPECT_EQ(fs::last_write_time(dir / "work" / f.name), fs::last_write_time(dir / "src" / f.name)) << f.name;
            EXPECT_EQ(writable(dir / "work" / f.name), !f.readOnly) << f.name;
        }

        // Run again: every file is replaced, the read-only ones included.
        r = underWine(program, dir / "work");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(filesIn(dir / "work"), expected);

        CommandResult other = runProgram({"cabextract", "-q", "-d", (dir / "cabextract").string(), program.string()});
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_EQ(filesIn(dir / "cabextract"), expected);
    }
}

// A folder whose path has blanks and letters outside ASCII, the program's
// own name included: the stub finds itself and writes there.
TEST(WindowsStub, RunsFromAFolderWithBlanksAndNonAsciiLetters)
{
    ScratchDir dir("winstub-path");
    const fs::path folder = dir / "Mes données – Ünïcödé ñ";
    fs::create_directories(folder);
    const fs::path program = windowsProgram(
        folder / "Paquet été.exe",
        handCabinet({{"Résumé final.txt", "contenu\n", 2020, 1, 2, 3, 4, 6, 0xA0}, {"plain.txt", "plain\n"}}));
    CommandResult r = underWine(program, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Résumé final.txt\nplain.txt\n");
    EXPECT_EQ(readFile(folder / "Résumé final.txt"), "contenu\n");
    EXPECT_EQ(readFile(folder / "plain.txt"), "plain\n");
}

// The stored read-only and hidden attributes, as Windows keeps them.
TEST(WindowsStub, SetsTheStoredReadOnlyAndHiddenAttributes)
{
    ScratchDir dir("winstub-attributes");
    fs::create_directories(dir / "work");
    const fs::path program = windowsProgram(dir / "attributes.exe", handCabinet({
                                                                        {"hidden.txt", "h", 2004, 5, 6, 7, 8, 10, 0x22},
                                                                        {"both.txt", "b", 2004, 5, 6, 7, 8, 10, 0x23},
                                                                        {"plain.txt", "p", 2004, 5, 6, 7, 8, 10, 0x20},
                                                                    }));
    CommandResult r = underWine(program, dir / "work");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(writable(dir / "work" / "hidden.txt"));
    EXPECT_FALSE(writable(dir / "work" / "both.txt"));
    EXPECT_TRUE(writable(dir / "work" / "plain.txt"));
    if (wineAttributes(dir / "work" / "plain.txt") < 0)
        GTEST_SKIP() << "this file system keeps no DOS attributes for wine";
    EXPECT_NE(wineAttributes(dir / "work" / "hidden.txt") & 0x2, 0);
    EXPECT_NE(wineAttributes(dir / "work" / "both.txt") & 0x2, 0);
    EXPECT_EQ(wineAttributes(dir / "work" / "plain.txt") & 0x2, 0);
}

// Names Windows cannot hold apart, or that lead elsewhere, in a cabinet of
// their own each: refused (or written by their last part, as the Linux stub
// writes them), and nothing appears outside the folder.
TEST(WindowsStub, RefusesNamesWindowsCannotTakeAndWritesNothingOutside)
{
    struct Case {
        std::vector<std::string> stored;
        std::set<std::string> written; // the folder's files afterwards
        const char *message;           // in the error output; nullptr: exit status 0
    };
    const std::vector<Case> cases = {
        {{"CON"}, {}, "Windows keeps the name for a device"},
        {{"nul.txt"}, {}, "Windows keeps the name for a device"},
        {{"aux .log"}, {}, "Windows keeps the name for a device"},
        {{"com1"}, {}, "Windows keeps the name for a device"},
        {{"LPT9.dat"}, {}, "Windows keeps the name for a device"},
        {{"conin$"}, {}, "Windows keeps the name for a device"},
        {{"file.txt:hidden"}, {}, "names a stream of another file or a drive"},
        {{"C:evil.txt"}, {}, "names a stream of another file or a drive"},
        {{"trailing."}, {}, "drops a dot or blank"},
        {{"trailing "}, {}, "drops a dot or blank"},
        {{"what?.txt"}, {}, "does not allow the character \"?\""},
        {{"a<b>.txt"}, {}, "does not allow the character \"<\""},
        {{"pipe|.txt"}, {}, "does not allow the character \"|\""},
        {{"README.txt", "readme.TXT"}, {"README.txt"}, "differs only in case"},
        {{"Straße.txt", "STRASSE.txt"}, {"Straße.txt", "STRASSE.txt"}, nullptr},
        {{"Ärger.txt", "ärger.txt"}, {"Ärger.txt"}, "differs only in case"},
        {{"C:\\Windows\\evil.txt"}, {"evil.txt"}, nullptr},
        {{"\\\\server\\share\\unc.txt"}, {"unc.txt"}, nullptr},
        {{"..\\..\\up.txt"}, {"up.txt"}, nullptr},
        {{"/abs/slash.txt"}, {"slash.txt"}, nullptr},
        {{"dir\\..\\.."}, {}, "no usable file name"},
        {{"same.txt", "same.txt"}, {"same.txt"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.front());
        ScratchDir dir("winstub-names");
        fs::create_directories(dir / "outside" / "work");
        std::vector<HandFile> files;
        for (const std::string &name : c.stored)
            files.push_back({name, "data of " + name, 2001, 2, 3, 4, 5, 6, 0xA0}); // names flagged UTF-8
        const fs::path program = windowsProgram(dir / "hostile.exe", handCabinet(files));
        CommandResult r = underWine(program, dir / "outside" / "work");
        EXPECT_EQ(r.status, c.message ? 1 : 0) << r.out << r.err;
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        std::set<std::string> names;
        for (const auto &[name, data] : filesIn(dir / "outside" / "work"))
            names.insert(name);
        EXPECT_EQ(names, c.written);
        EXPECT_EQ(filesIn(dir / "outside"), (std::map<std::string, std::string>{{"work", "(not a file)"}}));
        EXPECT_EQ(filesIn(dir.path()), (std::map<std::string, std::string>{{"outside", "(not a file)"},
                                                                           {"hostile.exe", readFile(program)}}));
    }
}

// A cabinet the stub cannot read says why, and a program without one too.
TEST(WindowsStub, FailsWithAMessageWhereTheLinuxStubDoes)
{
    ScratchDir dir("winstub-bad");
    fs::create_directories(dir / "work");
    const std::string cab = handCabinet({{"one.txt", "first"}, {"two.txt", sampleBytes(40000, 4)}});
    struct Case {
        const char *what;
        std::string cabinet;
        const char *message;
    };
    // A folder in Quantum, which this program does not decode: refused by
    // name; one in LZX whose data is not LZX.
    RawCabinet quantum;
    quantum.folders = {{0, 1, 0x1002}};
    quantum.files = {{"two.txt", 5}};
    quantum.data = storedBlock("abcde");
    RawCabinet lzx = quantum;
    lzx.folders = {{0, 1, 0x1503}};
    lzx.data = storedBlock(std::string("\xff\xff\xff\xff\xff", 5));
    const std::vector<Case> cases = {
        {"no cabinet", "", "no cabinet is appended to this program"},
        {"cut short", cab.substr(0, cab.size() - 20000), "incomplete"},
        {"a Quantum folder", quantum.bytes(), "two.txt is compressed with Quantum, which this program cannot unpack"},
        {"damaged LZX data", lzx.bytes(), "decompression error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "work");
        fs::create_directories(dir / "work");
        const fs::path program = windowsProgram(dir / "bad.exe", c.cabinet);
        CommandResult r = underWine(program, dir / "work");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "work" / "two.txt"));
    }
}
