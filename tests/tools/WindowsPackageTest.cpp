// sarnith-cli package --target windows: the package's SETUP.EXE is the setup
// program for Windows end users, the helper setup-win.exe of the
// installation, and nothing is written without it. Run from a copy of
// sarnith-cli in a folder of its own, so that the helper beside it is the
// test's: the built program when the cross build is there, otherwise a
// stand-in carrying its mark.

#include "support/TestSupport.h"
#include "support/WindowsProgramStandIn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sarnith::test::CommandResult;
using sarnith::test::readFile;
using sarnith::test::runProgram;
using sarnith::test::ScratchDir;
using sarnith::test::snapshot;
using sarnith::test::writeFile;

const fs::path kBin = SARNITH_BIN_DIR;
const std::string kPhrase = "correct horse battery staple";

class WindowsPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(bin);
        fs::create_directories(pkg);
        fs::copy_file(kBin / "sarnith-cli", cli);
        writeFile(dir / "notes.txt", std::string(30000, 'n') + "\n");
        writeFile(dir / "Tool.exe", "MZ not really a program\n");
        writeFile(pkg / "readme.txt", "Read me.\n");
        writeFile(dir / "pass", kPhrase + "\n");
    }

    CommandResult package(const char *target = "windows")
    {
        return runProgram({cli.string(), "package", "--target", target, "--name", "demo", "--dir", pkg.string(),
                           "--install-dir", "Programs\\Demo", "--pass-file", (dir / "pass").string(),
                           (dir / "notes.txt").string(), (dir / "Tool.exe").string()});
    }
    CommandResult verify(const char *target = nullptr)
    {
        std::vector<std::string> command = {cli.string(), "verify", "--pass-file", (dir / "pass").string()};
        if (target)
            command.insert(command.end(), {"--target", target});
        command.push_back(pkg.string());
        return runProgram(command);
    }

    ScratchDir scratch{"windows-package"};
    fs::path dir = scratch.path();
    fs::path bin = dir / "bin";
    fs::path cli = bin / "sarnith-cli";
    fs::path helper = bin / "setup-win.exe";
    fs::path pkg = dir / "pkg";
};

TEST_F(WindowsPackage, CarriesTheWindowsSetupProgramByteForByteAndPassesVerify)
{
    const bool built = fs::exists(kBin / "setup-win.exe");
    if (built)
        fs::copy_file(kBin / "setup-win.exe", helper);
    else
        writeFile(helper, sarnith::test::windowsSetupStandIn());
    SCOPED_TRACE(built ? "the built Windows setup program" : "a stand-in for the Windows setup program");

    CommandResult r = package();
    ASSERT_EQ(r.status, 0) << r.output();
    const std::string p = pkg.string();
    EXPECT_EQ(r.out,
              p + "/demo.in_\n" + p + "/demo.ecf\n" + p + "/SETUP.EXE\n" + p + "/setup.ini\n" + p + "/readme.txt\n");
    EXPECT_TRUE(readFile(pkg / "SETUP.EXE") == readFile(helper)) << "SETUP.EXE is another program";

    r = verify();
    EXPECT_EQ(r.status, 0) << r.output();
    EXPECT_NE(r.out.find("files         ok: 2 file(s) of 30025 bytes, all in the cabinet, into "
                         "%SystemDrive%\\Programs\\Demo on Windows"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("SETUP.EXE     ok: the setup program Sarnith writes for Windows end users"), std::string::npos)
        << r.out;
    EXPECT_EQ(verify("windows").status, 0);
    r = verify("linux");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("SETUP.EXE is the setup program for Windows, not the one for Linux end users"),
              std::string::npos)
        << r.err;

#ifdef SARNITH_NO_SETUP_IMAGE
    GTEST_SKIP() << "this build carries no Linux SETUP.EXE to compare with";
#endif
    // The other files are those of a package for Linux end users (the
    // snapshot holds SETUP.EXE by its size only).
    const auto windows = snapshot(pkg);
    fs::remove_all(pkg);
    fs::create_directories(pkg);
    writeFile(pkg / "readme.txt", "Read me.\n");
    r = package("linux");
    ASSERT_EQ(r.status, 0) << r.output();
    const auto forLinux = snapshot(pkg);
    for (const char *file : {"demo.cab", "demo.ecf", "demo.inf", "demo.in_", "setup.ini", "readme.txt"})
        EXPECT_TRUE(forLinux.at(file) == windows.at(file)) << file;
    EXPECT_TRUE(readFile(pkg / "SETUP.EXE") == readFile(kBin / "setup")) << "SETUP.EXE is another program";
    r = verify("windows");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("SETUP.EXE is the setup program for Linux, not the one for Windows end users"),
              std::string::npos)
        << r.err;
}

TEST_F(WindowsPackage, WithoutTheWindowsSetupProgramNothingIsWritten)
{
    const auto before = snapshot(pkg);
    CommandResult r = package();
    EXPECT_EQ(r.status, 1) << r.output();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("the setup program for Windows end users is not installed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/setup-win.exe is missing"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(pkg), before);

    // A helper of that name that is not the program is not written either:
    // the Linux program, and a Windows program without the mark.
    for (const std::string &impostor :
         {readFile(kBin / "setup"), sarnith::test::windowsProgramStandIn(".sarnith", "another program")}) {
        writeFile(helper, impostor);
        r = package();
        EXPECT_EQ(r.status, 1) << r.output();
        EXPECT_NE(r.err.find(helper.string() + " is not the setup program for Windows end users"), std::string::npos)
            << r.err;
        EXPECT_EQ(snapshot(pkg), before);
    }
}

// Names Windows does not take are refused before anything is written; the
// same names make a package for Linux end users.
TEST_F(WindowsPackage, NamesWindowsDoesNotTakeAreRefusedFirst)
{
    writeFile(helper, sarnith::test::windowsSetupStandIn());
    for (const char *folder : {"x", "y", "z"})
        fs::create_directories(dir / folder);
    writeFile(dir / "x" / "Aux.txt", "a device\n");
    writeFile(dir / "y" / "\xC3\x84rger.txt", "upper\n");
    writeFile(dir / "z" / "\xC3\xA4rger.txt", "lower\n");
    writeFile(dir / "trailing.", "a dot at the end\n");
    const struct {
        const char *what;
        std::vector<std::string> options;
        std::vector<fs::path> files;
        std::string cause;
    } cases[] = {
        {"a device name",
         {},
         {dir / "x" / "Aux.txt"},
         "\"Aux.txt\" cannot be installed on Windows: Windows keeps the name for a device"},
        {"a dot at the end",
         {},
         {dir / "trailing."},
         "\"trailing.\" cannot be installed on Windows: Windows drops a dot"},
        {"names one on Windows",
         {},
         {dir / "y" / "\xC3\x84rger.txt", dir / "z" / "\xC3\xA4rger.txt"},
         "\"\xC3\xA4rger.txt\" and \"\xC3\x84rger.txt\" are one file on Windows, which ignores case in names"},
        {"a package name Windows keeps",
         {"--name", "con"},
         {dir / "notes.txt"},
         "a package file cannot be opened on Windows: \"con.in_\": Windows keeps the name for a device"},
        {"an install directory with a stream",
         {"--install-dir", "Programs\\a:b"},
         {dir / "notes.txt"},
         "the install directory cannot be made on Windows: \"a:b\""},
        {"an install directory climbing out",
         {"--install-dir", "..\\up"},
         {dir / "notes.txt"},
         "the install directory \"..\\up\" climbs out of the install root"},
        {"a readme with a blank at the end",
         {"--readme", "readme.txt "},
         {dir / "notes.txt"},
         "the readme cannot be opened on Windows: \"readme.txt \""},
    };
    const auto before = snapshot(pkg);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> command = {
            cli.string(), "package", "--target",   "windows",     "--name",
            "demo",       "--dir",   pkg.string(), "--pass-file", (dir / "pass").string()};
        command.insert(command.end(), c.options.begin(), c.options.end());
        for (const fs::path &file : c.files)
            command.push_back(file.string());
        const CommandResult r = runProgram(command);
        EXPECT_EQ(r.status, 1) << r.output();
        EXPECT_NE(r.err.find("This package cannot be made for Windows end users: " + c.cause), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        EXPECT_EQ(snapshot(pkg), before);
    }
#ifdef SARNITH_NO_SETUP_IMAGE
    GTEST_SKIP() << "this build carries no Linux SETUP.EXE to write";
#endif
    // Linux takes them.
    const CommandResult r =
        runProgram({cli.string(), "package", "-q", "--name", "demo", "--dir", pkg.string(), "--pass-file",
                    (dir / "pass").string(), (dir / "x" / "Aux.txt").string(), (dir / "trailing.").string()});
    EXPECT_EQ(r.status, 0) << r.output();
}

TEST_F(WindowsPackage, UsageErrors)
{
    EXPECT_EQ(package("macos").status, 2);
    EXPECT_EQ(package("").status, 2);
    const CommandResult r =
        runProgram({cli.string(), "verify", "--target", "dos", "--pass-file", (dir / "pass").string(), pkg.string()});
    EXPECT_EQ(r.status, 2) << r.output();
    const CommandResult help = runProgram({cli.string(), "package", "--help"});
    EXPECT_NE(help.out.find("--target SYSTEM"), std::string::npos) << help.out;
}

} // namespace
