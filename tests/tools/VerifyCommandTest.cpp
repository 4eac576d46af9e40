// sarnith-cli verify: a package opened as setup will open it, without
// installing it and without writing into the package directory; and
// sarnith-cli package, which ends with the same check.

#include "support/FailingWrites.h"
#include "support/TestSupport.h"

#include "crypto/FileCipher.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;
using sarnith::test::CommandResult;
using sarnith::test::readFile;
using sarnith::test::runProgram;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

const std::string kCli = std::string(SARNITH_BIN_DIR) + "/sarnith-cli";
const std::string kPhrase = "correct horse battery staple";
const std::string kOther = "not the pass phrase of this package";

// Every file of a directory and its bytes.
std::map<std::string, std::string> snapshot(const fs::path &directory)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(directory))
        files[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path()) : "(folder)";
    return files;
}

void replaceIn(const fs::path &file, const std::string &from, const std::string &to)
{
    std::string text = readFile(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    writeFile(file, text.replace(at, from.size(), to));
}

class Verify : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "src");
        fs::create_directories(pkg);
        writeFile(dir / "src" / "notes.txt", std::string(20000, 'n'));
        writeFile(dir / "src" / "tool", readFile("/bin/true"));
        writeFile(pkg / "readme.txt", "Read me.\n");
        writeFile(dir / "right", kPhrase + "\n");
        writeFile(dir / "wrong", kOther + "\n");
        const CommandResult made = runProgram({kCli, "package", "-q", "--name", "demo", "--dir", pkg.string(),
                                               "--pass-file", (dir / "right").string(),
                                               (dir / "src" / "notes.txt").string(), (dir / "src" / "tool").string()});
#ifdef SARNITH_NO_SETUP_IMAGE
        // Everything but SETUP.EXE is written, and verify does not look at it.
        ASSERT_NE(made.err.find("SETUP.EXE"), std::string::npos) << made.output();
#else
        ASSERT_EQ(made.status, 0) << made.output();
#endif
    }

    CommandResult verify(const fs::path &package, const char *passFile = "right")
    {
        return runProgram({kCli, "verify", "--pass-file", (dir / passFile).string(), package.string()});
    }
    // The package's cabinet, encrypted again under `phrase` after `change`.
    void reseal(const std::string &phrase, const std::function<void(std::string &)> &change = {})
    {
        std::string cabinet = readFile(pkg / "demo.cab");
        if (change)
            change(cabinet);
        writeFile(dir / "changed.cab", cabinet);
        sarnith::crypto::encryptFile((dir / "changed.cab").string(), (pkg / "demo.ecf").string(), phrase);
    }

    ScratchDir dir{"verify"};
    fs::path pkg = dir / "pkg";
};

TEST_F(Verify, AGoodPackageOpensAndEveryCheckIsPrinted)
{
    const auto before = snapshot(pkg);
    const CommandResult r = verify(pkg);
    EXPECT_EQ(r.status, 0) << r.output();
    EXPECT_EQ(r.err, "");
    for (const char *line :
         {"setup.ini     ok: ", "pass phrase   ok: ", "setup script  ok: demo.in_ decrypts",
          "cabinet       ok: demo.ecf decrypts to a cabinet of 2 file(s)", "files         ok: 2 file(s)",
          "readme        ok: readme.txt is there", "setup would install it."})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(snapshot(pkg), before);
}

TEST_F(Verify, EachFaultIsNamedAndNothingIsWritten)
{
    const struct {
        const char *what;
        std::function<void()> spoil;
        const char *passFile;
        std::string cause;
    } cases[] = {
        {"wrong pass phrase", [] {}, "wrong", "demo.in_ does not decrypt to a setup script under this pass phrase"},
        {"cabinet sealed under another phrase", [&] { reseal(kOther); }, "right",
         "demo.ecf does not decrypt to a cabinet under this pass phrase"},
        {".ecf missing", [&] { fs::remove(pkg / "demo.ecf"); }, "right", "demo.ecf is missing from " + pkg.string()},
        {".ecf truncated", [&] { fs::resize_file(pkg / "demo.ecf", fs::file_size(pkg / "demo.ecf") / 16 * 8); },
         "right", "the file is truncated"},
        {".ecf empty", [&] { fs::resize_file(pkg / "demo.ecf", 0); }, "right",
         "demo.ecf does not decrypt to a cabinet under this pass phrase"},
        {"a damaged data block", [&] { reseal(kPhrase, [](std::string &cab) { cab[cab.size() - 100] ^= 0x55; }); },
         "right", "demo.ecf decrypts to a damaged cabinet: "},
        {"a script naming a file the cabinet lacks",
         [&] {
             replaceIn(pkg / "demo.inf", "[SourceDisksFiles]\r\n", "[SourceDisksFiles]\r\nghost.txt=1\r\n");
             writeFile(pkg / "demo.inf", readFile(pkg / "demo.inf") + "ghost.txt\r\n");
             sarnith::crypto::encryptFile((pkg / "demo.inf").string(), (pkg / "demo.in_").string(), kPhrase);
         },
         "right", "\"ghost.txt\" is not in the cabinet " + (pkg / "demo.cab").string()},
        {"readme missing", [&] { fs::remove(pkg / "readme.txt"); }, "right",
         "the readme readme.txt is missing from " + pkg.string()},
        {"setup.ini missing", [&] { fs::remove(pkg / "setup.ini"); }, "right",
         "setup.ini is missing from " + pkg.string()},
        {"a cabinet name that leaves the directory",
         [&] { replaceIn(pkg / "setup.ini", "a4=demo.ecf", "a4=../demo.ecf"); }, "right",
         "setup.ini: a4 \"../demo.ecf\" is not a bare file name in the package directory"},
    };
    const auto good = snapshot(pkg);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &[name, bytes] : good)
            writeFile(pkg / name, bytes);
        c.spoil();
        const auto before = snapshot(pkg);
        const CommandResult r = verify(pkg, c.passFile);
        EXPECT_EQ(r.status, 1) << r.output();
        EXPECT_EQ(r.err.rfind("sarnith-cli: the package in " + pkg.string() + " would not install: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("FAULT: "), std::string::npos) << r.out;
        EXPECT_EQ(snapshot(pkg), before) << "verify wrote into the package directory";
    }
}

// Nothing is written into the package directory: a read-only one is checked
// all the same.
TEST_F(Verify, APackageOnReadOnlyMediaIsChecked)
{
    const fs::path media = dir / "media";
    sarnith::test::ReadOnlyMount mount(media, [&] {
        for (const char *name : {"demo.in_", "demo.ecf", "setup.ini", "readme.txt"})
            fs::copy_file(pkg / name, media / name);
    });
    if (!mount.ok())
        GTEST_SKIP() << "mounting is not permitted here";
    const CommandResult r = verify(media);
    EXPECT_EQ(r.status, 0) << r.output();
}

TEST_F(Verify, PackageFailsWhenItsPackageWouldNotInstallAndKeepsTheFiles)
{
#ifdef SARNITH_NO_SETUP_IMAGE
    GTEST_SKIP() << "this build carries no SETUP.EXE to write";
#endif
    // A readme the author has not put into the package directory.
    const fs::path other = dir / "other";
    fs::create_directories(other);
    CommandResult r = runProgram({kCli, "package", "--name", "demo", "--dir", other.string(), "--pass-file",
                                  (dir / "right").string(), (dir / "src" / "notes.txt").string()});
    EXPECT_EQ(r.status, 1) << r.output();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("The package in " + other.string() + " would not install: the readme readme.txt is missing"),
              std::string::npos)
        << r.err;
    for (const char *name : {"demo.cab", "demo.ecf", "demo.inf", "demo.in_", "setup.ini", "SETUP.EXE"})
        EXPECT_TRUE(fs::exists(other / name)) << name;

    // Once it is there the package is complete.
    writeFile(other / "readme.txt", "Read me.\n");
    r = runProgram({kCli, "package", "--name", "demo", "--dir", other.string(), "--pass-file", (dir / "right").string(),
                    (dir / "src" / "notes.txt").string()});
    EXPECT_EQ(r.status, 0) << r.output();
    EXPECT_EQ(verify(other).status, 0);
}

TEST_F(Verify, UsageErrors)
{
    EXPECT_EQ(runProgram({kCli, "verify"}).status, 2);
    EXPECT_EQ(runProgram({kCli, "verify", "--pass-file", (dir / "right").string(), "a", "b"}).status, 2);
    const CommandResult help = runProgram({kCli, "verify", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--pass-file"), std::string::npos);
}

} // namespace
