// sarnith-cli verify: a package opened as setup will open it, without
// installing it and without writing into the package directory; and
// sarnith-cli package, which ends with the same check.

#include "support/FailingWrites.h"
#include "support/TestSupport.h"
#include "support/WindowsProgramStandIn.h"

#include <sys/stat.h>

#include "crypto/FileCipher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;
using sarnith::test::CommandResult;
using sarnith::test::readFile;
using sarnith::test::runProgram;
using sarnith::test::ScratchDir;
using sarnith::test::snapshot;
using sarnith::test::writeFile;

// The tests run the built program as a separate process, so they judge it by its exit status, its
// two output streams and the files it leaves behind. The directory of the built programs comes in
// through the macro SARNITH_BIN_DIR.
const std::string kCli = std::string(SARNITH_BIN_DIR) + "/sarnith-cli";
// The phrase the fixture's package is sealed under. The helpers that encrypt a changed script use
// it too, so that such a package still opens and the change itself is what verify meets.
const std::string kPhrase = "correct horse battery staple";
const std::string kOther = "not the pass phrase of this package";

// Replaces the first occurrence only, and the new text may have another length. The function must
// return void, because ASSERT_NE leaves by a plain return. That return ends this function alone:
// the caller goes on, with the failure recorded.
void replaceIn(const fs::path &file, const std::string &from, const std::string &to)
{
    std::string text = readFile(file);
    // Without the check below, a text that is not found would make replace throw out_of_range, and
    // the report would not show which text was looked for.
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    writeFile(file, text.replace(at, from.size(), to));
}

// Gives each test a fresh package made by sarnith-cli itself, the two source files it was made
// from, a file with the right pass phrase and one with a wrong phrase, and an empty directory as
// TMPDIR. A test then changes the package through the helpers, runs verify() on it and compares
// the result, the package directory and the temporary directory with what they should be.
class Verify : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "src");
        fs::create_directories(pkg);
        // verify's private folder goes here, to be seen gone.
        fs::create_directories(tmp);
        // The old value is copied into a string before setenv, since the pointer from getenv need
        // not outlive a change of the environment. The programs started later inherit the new
        // TMPDIR, which is how their private folders end up where the tests can look.
        if (const char *old = std::getenv("TMPDIR"))
            FOldTmp = old;
        ::setenv("TMPDIR", tmp.c_str(), 1);
        // The two sources must differ in content: one case below installs both under the name
        // "tool" and expects them to be reported as different files. They are also the "2 file(s)"
        // that the good package is said to hold.
        writeFile(dir / "src" / "notes.txt", std::string(20000, 'n'));
        writeFile(dir / "src" / "tool", readFile("/bin/true"));
        // Must be there before package runs, because that command ends with the same check as
        // verify and fails when the readme is missing.
        writeFile(pkg / "readme.txt", "Read me.\n");
        // The line end is not part of the phrase: the helpers encrypt with kPhrase alone, and
        // verify, given this file, must still open what they wrote.
        writeFile(dir / "right", kPhrase + "\n");
        writeFile(dir / "wrong", kOther + "\n");
        // An assertion that fails after this command ends SetUp, and GoogleTest then leaves out
        // the test body, so no test runs on a package that was not made.
        const CommandResult made = runProgram({kCli, "package", "-q", "--name", "demo", "--dir", pkg.string(),
                                               "--pass-file", (dir / "right").string(),
                                               (dir / "src" / "notes.txt").string(), (dir / "src" / "tool").string()});
#ifdef SARNITH_NO_SETUP_IMAGE
        // Everything but SETUP.EXE is written; the setup program is put there by hand.
        ASSERT_NE(made.err.find("SETUP.EXE"), std::string::npos) << made.output();
        // The exit status is not looked at in such a build, only that the error names SETUP.EXE.
        // copy_file carries the permissions over too, which matters because verify wants the
        // program executable.
        fs::copy_file(std::string(SARNITH_BIN_DIR) + "/setup", pkg / "SETUP.EXE");
#else
        ASSERT_EQ(made.status, 0) << made.output();
#endif
    }
    void TearDown() override
    {
        // GoogleTest calls this even when an assertion in SetUp failed. A variable that was not
        // set before is removed again rather than left empty, since programs can tell the two
        // apart.
        if (FOldTmp)
            ::setenv("TMPDIR", FOldTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // `passFile` is a name inside the scratch directory, "right" or "wrong", not a path. With
    // `target` null the option is left out altogether, and verify goes by the SETUP.EXE it finds.
    // The package directory comes last, after the options.
    CommandResult verify(const fs::path &package, const char *passFile = "right", const char *target = nullptr)
    {
        std::vector<std::string> command = {kCli, "verify", "--pass-file", (dir / passFile).string()};
        if (target)
            command.insert(command.end(), {"--target", target});
        command.push_back(package.string());
        return runProgram(command);
    }
    // SETUP.EXE replaced by a stand-in for the Windows setup program: the
    // package becomes one for Windows end users.
    void forWindows()
    {
        writeFile(pkg / "SETUP.EXE", sarnith::test::windowsSetupStandIn());
    }
    // The setup script with `from` replaced by `to`, encrypted again.
    void rescript(const std::string &from, const std::string &to)
    {
        // Editing demo.inf alone would change nothing for verify, which reads the encrypted
        // demo.in_. Both are written here, so the plain script and the encrypted one stay in step.
        replaceIn(pkg / "demo.inf", from, to);
        sarnith::crypto::encryptFile((pkg / "demo.inf").string(), (pkg / "demo.in_").string(), kPhrase);
    }
    // The package's cabinet, encrypted again under `phrase` after `change`.
    void reseal(const std::string &phrase, const std::function<void(std::string &)> &change = {})
    {
        // Starts from the plain cabinet and leaves demo.cab as it is: the changed copy goes
        // outside the package directory, and only demo.ecf is replaced. An empty `change` counts
        // as false, so reseal(kOther) alters the phrase and nothing else.
        std::string cabinet = readFile(pkg / "demo.cab");
        if (change)
            change(cabinet);
        writeFile(dir / "changed.cab", cabinet);
        sarnith::crypto::encryptFile((dir / "changed.cab").string(), (pkg / "demo.ecf").string(), phrase);
    }

    // Has to be declared before `pkg` and `tmp`: members are initialised in the order of their
    // declaration, and both paths are built from this one.
    ScratchDir dir{"verify"};
    fs::path pkg = dir / "pkg";
    fs::path tmp = dir / "tmp";

private:
    // Empty when TMPDIR was not set before the test.
    std::optional<std::string> FOldTmp;
};

TEST_F(Verify, AGoodPackageOpensAndEveryCheckIsPrinted)
{
    // Compared with a second snapshot after the run, so a file that verify added, removed or
    // changed in the package directory would show.
    const auto before = snapshot(pkg);
    const CommandResult r = verify(pkg);
    EXPECT_EQ(r.status, 0) << r.output();
    EXPECT_EQ(r.err, "");
    // Parts of lines are looked for, not whole lines, so the details after "ok: " may vary. The
    // blanks that align the columns are part of the expected text.
    for (const char *line : {"setup.ini     ok: ", "pass phrase   ok: ", "setup script  ok: demo.in_ decrypts",
                             "cabinet       ok: demo.ecf decrypts to a cabinet of 2 file(s)",
                             "files         ok: 2 file(s)", "readme        ok: readme.txt is there",
                             "SETUP.EXE     ok: the setup program Sarnith writes", "setup would install it."})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(snapshot(pkg), before);
    EXPECT_TRUE(fs::is_empty(tmp)) << "the private folder is left in " << tmp;
}

TEST_F(Verify, EachFaultIsNamedAndNothingIsWritten)
{
    // Each row is one way to spoil a good package and a part of the error it must lead to. The
    // `spoil` functions run later, in the loop, while the `cause` strings are built here with the
    // package's path in them. The truncated .ecf keeps size / 16 * 8 bytes, at most half and a
    // multiple of 8: 1000 bytes would become 496.
    const struct {
        const char *what;
        std::function<void()> spoil;
        const char *passFile;
        std::string cause;
        const char *target = nullptr; // verify's --target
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
             // The script gets two edits, an entry in [SourceDisksFiles] and a line at its very
             // end, and is encrypted once after both. With the entry present the script itself
             // accounts for ghost.txt, so its absence from the cabinet is what remains to be
             // found.
             replaceIn(pkg / "demo.inf", "[SourceDisksFiles]\r\n", "[SourceDisksFiles]\r\nghost.txt=1\r\n");
             writeFile(pkg / "demo.inf", readFile(pkg / "demo.inf") + "ghost.txt\r\n");
             sarnith::crypto::encryptFile((pkg / "demo.inf").string(), (pkg / "demo.in_").string(), kPhrase);
         },
         "right", "\"ghost.txt\" is not in the cabinet " + (pkg / "demo.cab").string()},
        {"two different files installed under one name",
         [&] { rescript("[copy.files]\r\n", "[copy.files]\r\ntool,notes.txt\r\n"); }, "right",
         "two different files would be installed as \"tool\" in one directory"},
        {"a name longer than a directory entry takes",
         [&] { rescript("[copy.files]\r\n", "[copy.files]\r\n" + std::string(256, 'n') + ",notes.txt\r\n"); }, "right",
         "is longer than 255 bytes"},
        {"a path longer than the system opens",
         [&] {
             // The result has 9 + 21 * 201 = 4230 bytes, more than the 4095 allowed, while each
             // folder name has 200 and so stays below the limit of 255 that the case before
             // exceeds with 256.
             std::string deep = "myinstall";
             for (int i = 0; i < 21; ++i)
                 deep += "\\" + std::string(200, 'd');
             rescript("myinstall\\directory", deep);
         },
         "right", "is longer than 4095 bytes"},
        {"readme missing", [&] { fs::remove(pkg / "readme.txt"); }, "right",
         "the readme readme.txt is missing from " + pkg.string()},
        {"setup.ini missing", [&] { fs::remove(pkg / "setup.ini"); }, "right",
         "setup.ini is missing from " + pkg.string()},
        {"a cabinet name that leaves the directory",
         [&] { replaceIn(pkg / "setup.ini", "a4=demo.ecf", "a4=../demo.ecf"); }, "right",
         "setup.ini: a4 \"../demo.ecf\" is not a bare file name in the package directory"},
        // setup.ini held to the package: no name stands for another file of it.
        {"a6 naming the script it decrypts to", [&] { replaceIn(pkg / "setup.ini", "a6=demo.in_", "a6=demo.inf"); },
         "right", "setup.ini: a6 \"demo.inf\" is the name of the setup script it decrypts to"},
        {"a5 naming the encrypted cabinet", [&] { replaceIn(pkg / "setup.ini", "a5=demo.cab", "a5=demo.ecf"); },
         "right", "setup.ini: a5 \"demo.ecf\" is also the name that a4 gives"},
        {"a5 naming the setup program", [&] { replaceIn(pkg / "setup.ini", "a5=demo.cab", "a5=SETUP.EXE"); }, "right",
         "setup.ini: a5 \"SETUP.EXE\" is the name of the package's setup program"},
        {"a readme outside the package", [&] { replaceIn(pkg / "setup.ini", "a3=readme.txt", "a3=../pkg/readme.txt"); },
         "right",
         "setup.ini: a3 \"../pkg/readme.txt\" is not a bare file name in the package directory; setup shows no "
         "readme"},
        {"a readme that is the cabinet", [&] { replaceIn(pkg / "setup.ini", "a3=readme.txt", "a3=demo.cab"); }, "right",
         "setup.ini: a3 \"demo.cab\" is also the name that a5 gives"},
        {"a readme that is a link",
         [&] {
             // The link leads to the intact readme, now outside the package, so the link itself is
             // the only thing wrong.
             fs::rename(pkg / "readme.txt", dir / "readme.txt");
             fs::create_symlink(dir / "readme.txt", pkg / "readme.txt");
         },
         "right", "the readme readme.txt in " + pkg.string() + " is a symbolic link"},
        {"a readme that is a FIFO",
         [&] {
             // The name has to be free first, as mkfifo fails on one that exists. Opening a FIFO
             // to read waits for a writer, and there is none here: verify must see what kind of
             // file it is before it reads, or the test would hang.
             fs::remove(pkg / "readme.txt");
             ASSERT_EQ(::mkfifo((pkg / "readme.txt").c_str(), 0600), 0);
         },
         "right", "the readme readme.txt in " + pkg.string() + " is not a regular file"},
        {"setup.ini a FIFO",
         [&] {
             fs::remove(pkg / "setup.ini");
             ASSERT_EQ(::mkfifo((pkg / "setup.ini").c_str(), 0600), 0);
         },
         "right", "setup.ini in " + pkg.string() + " is not a regular file"},
        {"setup.ini a link to /dev/zero",
         [&] {
             // Reading /dev/zero never comes to an end, so this too has to be refused by its kind
             // and not after reading it.
             fs::remove(pkg / "setup.ini");
             fs::create_symlink("/dev/zero", pkg / "setup.ini");
         },
         "right", "setup.ini in " + pkg.string() + " is not a regular file"},
        {"setup.ini too large", [&] { fs::resize_file(pkg / "setup.ini", 2 << 20); }, "right",
         "setup.ini in " + pkg.string() + " is too large for a package description"},
        // What setup's gate refuses to write.
        {"a sparse tail of 1 GiB after the cabinet",
         [&] { fs::resize_file(pkg / "demo.ecf", fs::file_size(pkg / "demo.ecf") + (1 << 30)); }, "right",
         "bytes it decrypts to and one block"},
        {"a setup script of 1 GiB", [&] { fs::resize_file(pkg / "demo.in_", 1 << 30); }, "right",
         "demo.in_ is too large for a setup script"},
        // The program the end user starts.
        {"SETUP.EXE missing", [&] { fs::remove(pkg / "SETUP.EXE"); }, "right",
         "SETUP.EXE is missing from " + pkg.string()},
        {"SETUP.EXE not executable", [&] { fs::permissions(pkg / "SETUP.EXE", fs::perms::owner_read); }, "right",
         "SETUP.EXE is not executable"},
        {"SETUP.EXE a text file", [&] { writeFile(pkg / "SETUP.EXE", "#!/bin/sh\necho setup\n"); }, "right",
         "SETUP.EXE is not the setup program Sarnith writes"},
        {"SETUP.EXE another program carrying the setup program",
         [&] {
             // Removed first because copy_file without options throws when the target exists.
             // sarnith-cli contains the setup program in order to write it, so finding that
             // program's bytes somewhere inside a file must not be enough to pass.
             fs::remove(pkg / "SETUP.EXE");
             fs::copy_file(kCli, pkg / "SETUP.EXE");
         },
         "right", "SETUP.EXE is not the setup program Sarnith writes"},
        {"SETUP.EXE a folder",
         [&] {
             // A directory cannot be created where a file of that name stands. The expected error
             // is "cannot read", not "is missing", since the name does exist.
             fs::remove(pkg / "SETUP.EXE");
             fs::create_directory(pkg / "SETUP.EXE");
         },
         "right", "cannot read SETUP.EXE in " + pkg.string()},
        // Which system's setup program it is, by the mark in its image.
        {"SETUP.EXE a Windows program without the mark",
         [&] { writeFile(pkg / "SETUP.EXE", sarnith::test::windowsProgramStandIn(".sarnith", "Vantrel")); }, "right",
         "SETUP.EXE is not the setup program Sarnith writes"},
        {"SETUP.EXE with the Linux mark in a Windows image",
         [&] {
             // The length is given so that the whole array is taken, zero bytes included; a string
             // made from the pointer alone would stop at the first one. The mark is genuine but
             // sits in the wrong kind of image, so mark and image must agree.
             writeFile(pkg / "SETUP.EXE",
                       sarnith::test::windowsProgramStandIn(
                           ".sarnith", std::string(sarnith::package::kSetupMark, sizeof sarnith::package::kSetupMark)));
         },
         "right", "SETUP.EXE is not the setup program Sarnith writes"},
        {"the Linux SETUP.EXE for Windows end users", [] {}, "right",
         "SETUP.EXE is the setup program for Linux, not the one for Windows end users", "windows"},
        {"the Windows SETUP.EXE for Linux end users", [&] { forWindows(); }, "right",
         "SETUP.EXE is the setup program for Windows, not the one for Linux end users", "linux"},
        // A package for Windows: what it installs and opens held to Windows' names.
        {"a device name on Windows",
         [&] {
             forWindows();
             // A line of [copy.files] gives the installed name first and the file in the cabinet
             // second. As notes.txt is in the cabinet, the installed name is the only fault.
             // "Nul.txt" shows that neither upper and lower case nor an extension saves a device
             // name.
             rescript("[copy.files]\r\n", "[copy.files]\r\nNul.txt,notes.txt\r\n");
         },
         "right",
         "%SystemDrive%\\myinstall\\directory\\Nul.txt cannot be installed on Windows: Windows keeps the name "
         "for a device"},
        {"a dot at the end on Windows",
         [&] {
             forWindows();
             rescript("[copy.files]\r\n", "[copy.files]\r\nnotes.txt.,notes.txt\r\n");
         },
         "right", "Windows drops a dot or blank at the end of a file name"},
        {"a stream on Windows",
         [&] {
             forWindows();
             rescript("[copy.files]\r\n", "[copy.files]\r\nnotes.txt:hidden,notes.txt\r\n");
         },
         "right", "a \":\" names a stream of another file or a drive on Windows"},
        {"two names one on Windows",
         [&] {
             forWindows();
             // The two names are the UTF-8 forms of capital and small a with diaeresis followed by
             // "rger.txt". They differ in one byte outside ASCII, so a comparison that folds only
             // the letters A to Z would miss the clash.
             rescript("[copy.files]\r\n", "[copy.files]\r\n\xC3\x84rger.txt,notes.txt\r\n\xC3\xA4rger.txt,tool\r\n");
         },
         "right", "\"\xC3\xA4rger.txt\" are one file on Windows, which ignores case in names"},
        {"an install directory Windows cannot make",
         [&] {
             forWindows();
             // Here the device name is a folder on the way, not a file, so each part of the
             // install directory has to be held to the rules.
             rescript("myinstall\\directory", "myinstall\\com1");
         },
         "right",
         "the install directory %SystemDrive%\\myinstall\\com1 cannot be made on Windows: \"com1\": Windows keeps the "
         "name "
         "for a device"},
        {"a package file Windows cannot open",
         [&] {
             forWindows();
             // The entry and the file are renamed together. Changing only one of them would get
             // the package refused for a missing file instead of for its name.
             replaceIn(pkg / "setup.ini", "a4=demo.ecf", "a4=aux.ecf");
             fs::rename(pkg / "demo.ecf", pkg / "aux.ecf");
         },
         "right",
         "setup.ini names a file SETUP.EXE cannot open on Windows: \"aux.ecf\": Windows keeps the name for a device"},
        {"a readme Windows cannot open",
         [&] {
             forWindows();
             // As with the cabinet above, the file is renamed along with its entry, so the readme
             // is found and only its name is at fault. Linux keeps the dot at the end.
             replaceIn(pkg / "setup.ini", "a3=readme.txt", "a3=readme.txt.");
             fs::rename(pkg / "readme.txt", pkg / "readme.txt.");
         },
         "right", "the readme cannot be opened on Windows: \"readme.txt.\": Windows drops a dot or blank at the end"},
    };
    // Taken before any case has run. The loop rebuilds the package from it each time, so the cases
    // do not depend on one another or on their order.
    const auto good = snapshot(pkg);
    // The snapshot holds a large file by its size only: SETUP.EXE is kept whole.
    fs::copy_file(pkg / "SETUP.EXE", dir / "SETUP.EXE.good");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew: a FIFO or a link left by the case before is not written through.
        fs::remove_all(pkg);
        fs::create_directories(pkg);
        // This also writes a SETUP.EXE, but with whatever the snapshot holds in place of a large
        // file's bytes. The copy after the loop puts the real program in its place and therefore
        // needs overwrite_existing.
        for (const auto &[name, bytes] : good)
            writeFile(pkg / name, bytes);
        fs::copy_file(dir / "SETUP.EXE.good", pkg / "SETUP.EXE", fs::copy_options::overwrite_existing);
        // The mode is set outright to 0755, so a SETUP.EXE that cannot be executed comes from the
        // case that takes the right away and not from the way the file was rebuilt.
        fs::permissions(pkg / "SETUP.EXE", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                               | fs::perms::others_read | fs::perms::others_exec);
        c.spoil();
        // Taken after the spoiling, so that the comparison below shows what verify did and not
        // what the case did.
        const auto before = snapshot(pkg);
        const CommandResult r = verify(pkg, c.passFile, c.target);
        EXPECT_EQ(r.status, 1) << r.output();
        // rfind with position 0 can match only at the very start, so this tests for a prefix: the
        // message must open with the program's name and the package's path.
        EXPECT_EQ(r.err.rfind("sarnith-cli: the package in " + pkg.string() + " would not install: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        // The fault is reported twice, as the error on standard error and as a FAULT line among
        // the checks on standard output.
        EXPECT_NE(r.out.find("FAULT: "), std::string::npos) << r.out;
        EXPECT_EQ(snapshot(pkg), before) << "verify wrote into the package directory";
        // The private folder has to go on the failing paths too, where verify may stop halfway
        // through its checks.
        EXPECT_TRUE(fs::is_empty(tmp)) << "the private folder is left in " << tmp;
    }
}

// Nothing is written into the package directory: a read-only one is checked
// all the same.
TEST_F(Verify, APackageOnReadOnlyMediaIsChecked)
{
    // A read-only mount is used rather than a directory without write permission, because root, as
    // whom tests may run, is not held back by permission bits.
    const fs::path media = dir / "media";
    fs::create_directories(media);
    // Room for SETUP.EXE, which carries the windows.
    sarnith::test::PrivateMounts mounts;
    if (!mounts.available())
        GTEST_SKIP() << "mounting is not permitted here";
    // The order matters: the mount has to be writable while the package is copied into it and
    // becomes read-only only afterwards.
    ASSERT_TRUE(mounts.tmpfs(media.string(), "size=16m"));
    // The plain demo.cab and demo.inf are left out, which also shows that verify needs only the
    // encrypted files.
    for (const char *name : {"demo.in_", "demo.ecf", "setup.ini", "readme.txt", "SETUP.EXE"})
        fs::copy_file(pkg / name, media / name);
    ASSERT_TRUE(mounts.readOnly(media.string()));
    const CommandResult r = verify(media);
    EXPECT_EQ(r.status, 0) << r.output();
}

// The decrypted files go to the temporary directory: when it is full, the
// fault names it, not the package.
TEST_F(Verify, AFullTemporaryDirectoryIsNamed)
{
    sarnith::test::PrivateMounts mounts;
    if (!mounts.available())
        GTEST_SKIP() << "mounting is not permitted here";
    // Comes after SetUp, whose package command needed room in the same directory. The mount covers
    // `tmp` for the rest of the test.
    ASSERT_TRUE(mounts.fullTmpfs(tmp.string()));
    const CommandResult r = verify(pkg);
    EXPECT_EQ(r.status, 1) << r.output();
    // Only the fixed beginning of the private folder's name is compared; what follows it is left
    // open.
    EXPECT_NE(r.err.find("into " + (tmp / "sarnith-setup-").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    // The file that fills the directory belongs to the test. Once it is removed, anything still
    // there would have been left by verify.
    fs::remove(tmp / "filler");
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(Verify, PackageFailsWhenItsPackageWouldNotInstallAndKeepsTheFiles)
{
#ifdef SARNITH_NO_SETUP_IMAGE
    // Without a SETUP.EXE to write, package would fail for that reason, and the missing readme
    // could not be told from it.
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
    // A failed check must not undo the work: the files stay, so that the author can add what is
    // missing.
    for (const char *name : {"demo.cab", "demo.ecf", "demo.inf", "demo.in_", "setup.ini", "SETUP.EXE"})
        EXPECT_TRUE(fs::exists(other / name)) << name;

    // Once it is there the package is complete.
    writeFile(other / "readme.txt", "Read me.\n");
    // The same command again, now over the files of the first run, which it has to replace without
    // complaint.
    r = runProgram({kCli, "package", "--name", "demo", "--dir", other.string(), "--pass-file", (dir / "right").string(),
                    (dir / "src" / "notes.txt").string()});
    EXPECT_EQ(r.status, 0) << r.output();
    EXPECT_EQ(verify(other).status, 0);
}

TEST_F(Verify, UsageErrors)
{
    // Status 2 stands for a wrong command line and is kept apart from 1, which a package that
    // would not install gets.
    EXPECT_EQ(runProgram({kCli, "verify"}).status, 2);
    EXPECT_EQ(runProgram({kCli, "verify", "--pass-file", (dir / "right").string(), "a", "b"}).status, 2);
    // Help is given without a package or a pass phrase, counts as success and goes to standard
    // output.
    const CommandResult help = runProgram({kCli, "verify", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--pass-file"), std::string::npos);
}

} // namespace
