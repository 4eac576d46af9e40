#include "support/HandCabinets.h"

#include "cabinet/CompressionRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sys/stat.h>

using namespace sarnith::test;

namespace {

const fs::path kStub = fs::path(SARNITH_BIN_DIR) / "extract.exe";

// A self-extracting program, assembled the way the compression run does it.
fs::path makeProgram(const fs::path &path, const std::string &cabinet)
{
    writeFile(path, readFile(kStub) + cabinet);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    return path;
}

std::set<std::string> namesIn(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(ExtractStub, UnpacksTheAppendedCabinetWithTimesAndReadOnlyFiles)
{
    ScratchDir dir("stub");
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "work");
    const std::string big = sampleBytes(120000, 3);
    writeFile(dir / "src" / "notes.txt", "some notes\n");
    writeFile(dir / "src" / "data.bin", big);
    runCommand("touch -d '2018-05-06 07:08:10' notes.txt && touch -d '2003-01-02 03:04:06' data.bin", dir / "src");
    CommandResult made = runCommand("gcab -c -z ../made.cab notes.txt data.bin", dir / "src");
    ASSERT_EQ(made.status, 0) << made.err;
    // The name the program runs under does not matter.
    fs::path program = makeProgram(dir / "Package.exe", readFile(dir / "made.cab"));

    CommandResult r = runProgram({program.string()}, dir / "work");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "notes.txt\ndata.bin\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(namesIn(dir / "work"), (std::set<std::string>{"notes.txt", "data.bin"}));
    EXPECT_EQ(readFile(dir / "work" / "data.bin"), big);
    for (const char *name : {"notes.txt", "data.bin"})
        EXPECT_EQ(fs::last_write_time(dir / "work" / name), fs::last_write_time(dir / "src" / name)) << name;

    // A read-only file comes out without write permission, and running the
    // program again replaces it all the same.
    fs::path locked = makeProgram(dir / "locked.exe", handCabinet({{"locked.txt", "v1", 2002, 2, 2, 2, 2, 2, 0x21}}));
    for (int round = 0; round < 2; ++round) {
        r = runProgram({locked.string()}, dir / "work");
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(::stat((dir / "work" / "locked.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0222, 0u);
        EXPECT_EQ(readFile(dir / "work" / "locked.txt"), "v1");
    }
}

TEST(ExtractStub, NamesNeverReachOutsideTheDirectoryNorFollowLinks)
{
    ScratchDir dir("stub-names");
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "outside");
    writeFile(dir / "outside" / "precious", "keep");
    // Links planted where the files will go.
    fs::create_symlink("../outside/precious", dir / "work" / "evil1");
    fs::create_symlink("../outside/new-file", dir / "work" / "ok.txt");

    struct Case {
        std::string stored;
        const char *writtenAs; // nullptr: skipped
    };
    const std::vector<Case> cases = {
        {"../evil1", "evil1"},
        {(dir / "outside" / "evil2").string(), "evil2"},
        {"a/../../evil3", "evil3"},
        {"..\\evil4", "evil4"},
        {"sub\\dir\\ok5", "ok5"},
        {"..", nullptr},
        {".", nullptr},
        {"trail/", nullptr},
        {"dir\\..", nullptr},
        {"ok.txt", "ok.txt"},
        {".\\dotted", "dotted"},
    };
    std::vector<HandFile> files;
    for (const auto &c : cases)
        files.push_back({c.stored, "data of " + c.stored});
    fs::path program = makeProgram(dir / "evil.exe", handCabinet(files));

    CommandResult r = runProgram({program.string()}, dir / "work");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    std::set<std::string> expected;
    for (const auto &c : cases) {
        if (!c.writtenAs) {
            EXPECT_NE(r.err.find("skipped \"" + c.stored + "\""), std::string::npos) << r.err;
            continue;
        }
        expected.insert(c.writtenAs);
        fs::path written = dir / "work" / c.writtenAs;
        EXPECT_FALSE(fs::is_symlink(written)) << c.writtenAs;
        EXPECT_EQ(readFile(written), "data of " + c.stored);
    }
    EXPECT_EQ(namesIn(dir / "work"), expected);
    // Stripping directories is reported, except for a harmless ".\\" in front.
    EXPECT_NE(r.err.find("\"a/../../evil3\" is extracted without its directories as \"evil3\""), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("dotted"), std::string::npos) << r.err;
    EXPECT_EQ(namesIn(dir / "outside"), std::set<std::string>{"precious"});
    EXPECT_EQ(readFile(dir / "outside" / "precious"), "keep");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"work", "outside", "evil.exe"}));

    // An empty name: the cabinet is refused or the entry skipped, nothing written.
    fs::create_directories(dir / "work2");
    program = makeProgram(dir / "empty.exe", handCabinet({{"", "nameless"}}));
    r = runProgram({program.string()}, dir / "work2");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(fs::is_empty(dir / "work2"));
}

TEST(ExtractStub, NoOrDamagedCabinetIsAnErrorWithAMessage)
{
    ScratchDir dir("stub-bad");
    fs::create_directories(dir / "work");
    std::string cab = handCabinet({{"one.txt", "first"}, {"two.txt", sampleBytes(40000, 4)}});
    // Break the data of the second file: an uncompressed block cut short.
    std::string cut = cab.substr(0, cab.size() - 20000);

    struct Case {
        const char *name;
        std::string appended;
        const char *message;
    } cases[] = {
        {"bare.exe", "", "no cabinet is appended"},
        {"junk.exe", "just some bytes, no cabinet", "no cabinet is appended"},
        {"header.exe", cab.substr(0, 30), "no cabinet is appended"},
        {"cut.exe", cut, "two.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::path program = makeProgram(dir / c.name, c.appended);
        CommandResult r = runProgram({program.string()}, dir / "work");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        for (const auto &name : namesIn(dir / "work"))
            EXPECT_EQ(name, "one.txt"); // what comes before the damage may be unpacked
    }

    // A flipped byte in MSZIP data: caught by the block checksum or by inflate.
    fs::create_directories(dir / "src");
    writeFile(dir / "src" / "a.bin", sampleBytes(50000, 5));
    ASSERT_EQ(runCommand("gcab -c -z ../z.cab a.bin", dir / "src").status, 0);
    std::string z = readFile(dir / "z.cab");
    z[z.size() - 100] = static_cast<char>(z[z.size() - 100] ^ 0x55);
    fs::path program = makeProgram(dir / "flipped.exe", z);
    CommandResult r = runProgram({program.string()}, dir / "work");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "work" / "a.bin"));

    EXPECT_EQ(runCommand(shellQuote(kStub.string()) + " --help").status, 0);
    EXPECT_EQ(runCommand(shellQuote(kStub.string()) + " extra").status, 2);
}

TEST(ExtractStub, RunsWithoutSharedLibraries)
{
    CommandResult r = runCommand("ldd " + shellQuote(kStub.string()));
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtimes are shared libraries";
#endif
    EXPECT_NE(r.output().find("not a dynamic executable"), std::string::npos) << r.output();
}

TEST(ExtractStub, AnEmptyPackageUnpacksAsNothing)
{
    ScratchDir dir("stub-empty");
    fs::create_directories(dir / "work");
    // What Compress Files writes with no rows.
    struct Silent : sarnith::cabinet::HeadlessReporter {
        void showError(const std::string &text) override { ADD_FAILURE() << text; }
        void showMessage(const std::string &) override {}
    } reporter;
    sarnith::cabinet::CompressionRun run(reporter, kStub.string());
    ASSERT_TRUE(run.run({"empty", dir.path().string() + "/", true, {}}, {}));
    fs::permissions(dir / "empty.exe", fs::perms::owner_exec, fs::perm_options::add);

    CommandResult r = runCommand(shellQuote((dir / "empty.exe").string()), dir / "work");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.output(), "");
    EXPECT_TRUE(fs::is_empty(dir / "work"));

    r = runCommand(shellQuote((fs::path(SARNITH_BIN_DIR) / "cabarc").string()) + " l empty.exe", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("   0 file(s), 0 folder(s)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   Total               0  bytes in 0 file(s)\n"), std::string::npos) << r.out;
}

TEST(ExtractStub, TheStubAndTheListerTakeTheSameOfTwoAppendedCabinets)
{
    ScratchDir dir("stub-two");
    fs::create_directories(dir / "work");
    fs::path program = makeProgram(dir / "two.exe", handCabinet({{"first.txt", "from the first cabinet"}})
                                                        + handCabinet({{"second.txt", "from the second"}}));
    CommandResult r = runCommand(shellQuote(program.string()), dir / "work");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(namesIn(dir / "work"), std::set<std::string>{"first.txt"});
    r = runCommand(shellQuote((fs::path(SARNITH_BIN_DIR) / "cabarc").string()) + " l two.exe", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("first.txt"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("second.txt"), std::string::npos) << r.out;
}

TEST(ExtractStub, StoredNamesReachTheTerminalWithoutControls)
{
    ScratchDir dir("stub-escapes");
    fs::create_directories(dir / "work");
    // An ESC sequence, a C1 control in UTF-8 and one in Latin-1 (0x9B, CSI),
    // in names that are written, flattened, skipped and failing.
    const std::string cab = handCabinet({
        {"\x1b]0;owned\x07.txt", "title"},
        {"sub\x1b[2J/\xc2\x9b"
         "31m.txt",
         "flattened", 2001, 2, 3, 4, 5, 6, 0x20 | 0x80},
        {"dir\x9b/..", "skipped"},
        {"\x1b[31mlast", sampleBytes(40000, 9)},
    });
    fs::path program = makeProgram(dir / "escapes.exe", cab.substr(0, cab.size() - 1000));
    CommandResult r = runCommand(shellQuote(program.string()), dir / "work");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("last"), std::string::npos) << r.err; // the failure names the entry
    const std::string output = r.output();
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(output.find('\x07'), std::string::npos) << output;
    EXPECT_EQ(output.find("\xc2\x9b"), std::string::npos) << output;
    EXPECT_NE(output.find("?]0;owned?.txt"), std::string::npos) << output;

    r = runCommand(shellQuote((fs::path(SARNITH_BIN_DIR) / "cabarc").string()) + " l escapes.exe", dir.path());
    EXPECT_EQ(r.output().find('\x1b'), std::string::npos) << r.output();
    EXPECT_EQ(r.output().find("\xc2\x9b"), std::string::npos) << r.output();
}

TEST(ExtractStub, ManyFilesPrintInOrderAndEveryFailedWriteIsReported)
{
    ScratchDir dir("stub-many");
    fs::create_directories(dir / "work");
    // Files on both sides of a size limit, in no pattern the writers could
    // share out evenly: each one over it fails, wherever it is written, and
    // the run goes on with the next.
    std::vector<HandFile> files;
    std::string out, err;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < 2000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%04zu.txt", i);
        const bool over = (i * 7919) % 13 < 3 || i == 1999;
        files.push_back({name, sampleBytes(over ? 2100 + i % 50 : 200 + (i * 31) % 1800, unsigned(i))});
        if (over) {
            err += std::string("many.exe: ") + name + ": cannot write the file: File too large\n";
            ++failed;
        } else {
            out += std::string(name) + "\n";
        }
    }
    err += "many.exe: " + std::to_string(failed) + " of 2000 file(s) not extracted\n";
    fs::path program = makeProgram(dir / "many.exe", handCabinet(files));

    CommandResult r = runProgram({program.string()}, dir / "work", 2048);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    std::set<std::string> expected;
    for (const HandFile &file : files) {
        if (file.data.size() > 2048)
            continue;
        expected.insert(file.name);
        EXPECT_EQ(readFile(dir / "work" / file.name), file.data) << file.name;
    }
    EXPECT_EQ(namesIn(dir / "work"), expected);
}
