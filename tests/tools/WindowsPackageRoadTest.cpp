// The road of a package for Windows end users, whole: made on Linux by
// sarnith-cli package --target windows, accepted by verify, and installed
// under wine by the package's own SETUP.EXE, its answers on standard input,
// byte for byte under DESTDIR; a wrong pass phrase installs nothing.

#include "HeadlessWine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

using namespace sarnith::test;
namespace fs = std::filesystem;

namespace {

const fs::path kCli = fs::path(SARNITH_BIN_DIR) / "sarnith-cli";
const std::string kPhrase = "correct horse battery staple";

TEST(WindowsPackageRoad, MadeOnLinuxInstalledByItsOwnSetupUnderWine)
{
    ScratchDir dir("winroad");
    const fs::path source = dir / "source", package = dir / "package";
    fs::create_directories(source);
    fs::create_directories(package);
    const std::map<std::string, std::string> files = {{"notes.txt", std::string(70000, 'n') + "\r\n"},
                                                      {"Gr\xc3\xbc\xc3\x9f"
                                                       "e.bin",
                                                       std::string(1234, '\x7f')}};
    std::string names;
    for (const auto &[name, bytes] : files) {
        writeFile(source / name, bytes);
        names += " " + shellQuote(name);
    }
    writeFile(package / "readme.txt", "Read me.\r\n");
    writeFile(source / "pass", kPhrase + "\n");
    CommandResult r = runCommand(shellQuote(kCli.string()) + " package -q --target windows --name demo --dir "
                                     + shellQuote(package.string())
                                     + " --install-dir 'Programs\\Demo' --title 'Road' --pass-file pass" + names,
                                 source);
    ASSERT_EQ(r.status, 0) << r.output();
    EXPECT_TRUE(readFile(package / "SETUP.EXE") == readFile(fs::path(SARNITH_BIN_DIR) / "setup-win.exe"))
        << "SETUP.EXE is not the Windows setup program";
    r = runProgram({kCli.string(), "verify", "-q", "--target", "windows", "--pass-file", (source / "pass").string(),
                    package.string()});
    EXPECT_EQ(r.status, 0) << r.output();

    const auto runSetup = [&](const fs::path &root, const std::string &answers) {
        writeFile(dir / "answers", answers);
        return runCommand("DESTDIR=" + shellQuote(windowsPath(root)) + " " + shellQuote(SARNITH_WINE)
                              + " ./SETUP.EXE < ../answers",
                          package);
    };
    const fs::path wrong = dir / "wrong";
    r = runSetup(wrong, "not the pass phrase of it\r\nN\r\nN\r\n");
    EXPECT_EQ(r.status, 1) << r.output();
    EXPECT_TRUE(fileTree(wrong).empty());

    const fs::path root = dir / "root";
    r = runSetup(root, kPhrase + "\r\nN\r\nN\r\n");
    ASSERT_EQ(r.status, 0) << r.output();
    std::map<std::string, std::string> expected;
    for (const auto &[name, bytes] : files)
        expected["Programs/Demo/" + name] = bytes;
    EXPECT_TRUE(fileTree(root) == expected) << "the files installed differ";
    EXPECT_NE(r.out.find("Files installed to: " + windowsPath(root / "Programs" / "Demo")), std::string::npos) << r.out;
}

} // namespace
