// SETUP.EXE's core on Windows, run under wine on packages that sarnith-cli
// made on Linux: the gate opens them with the same pass phrase, non-ASCII
// letters included, decrypts them byte for byte as the Linux cipher does, and
// removes its private folder at the end. Headless, as the stub's tests are.

#include "HeadlessWine.h"
#include "support/CabinetTestSupport.h"

#include "crypto/FileCipher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace sarnith::test;
namespace fs = std::filesystem;

namespace {

const fs::path kBin = SARNITH_BIN_DIR;
const fs::path kGateProbe = SARNITH_GATE_PROBE;
const fs::path kWindowsSetup = SARNITH_WINDOWS_SETUP;

// A package made by sarnith-cli in `folder` (pkg.*) under `phrase`.
void makePackage(const fs::path &folder, const std::string &phrase)
{
    const fs::path source = folder.parent_path() / "source";
    fs::create_directories(source);
    fs::create_directories(folder);
    writeFile(folder / "readme.txt", "Lisez-moi.\n");
    writeFile(source / "pass", phrase + "\n");
    writeFile(source / "one.txt", textBytes(70000, 3));
    writeFile(source / "Grüße.bin", textBytes(1234, 4));
    const CommandResult made = runCommand(shellQuote((kBin / "sarnith-cli").string()) + " package --name pkg --dir "
                                              + shellQuote(folder.string()) + " --pass-file pass -q one.txt Grüße.bin",
                                          source);
    ASSERT_EQ(made.status, 0) << made.output();
}

// The probe run in the package folder with `phrase` on its input.
CommandResult probe(const fs::path &folder, const std::string &phrase)
{
    writeFile(folder.parent_path() / "typed", phrase + "\r\n");
    fs::create_directories(folder / "out");
    return runCommand(shellQuote(SARNITH_WINE) + " " + shellQuote(kGateProbe.string()) + " out < ../typed", folder);
}

// True when the private folder the probe names ("private: C:\...\NAME")
// is still in some user's temporary folder of the wine prefix.
bool inWineTemporaryFolder(const std::string &probeOutput)
{
    const std::size_t line = probeOutput.find("private: ");
    const std::size_t end = probeOutput.find_first_of("\r\n", line);
    const std::string path = probeOutput.substr(line, end - line);
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    for (const auto &user : fs::directory_iterator(fs::path(SARNITH_WINE_PREFIX) / "drive_c" / "users"))
        if (fs::exists(user.path() / "Temp" / name) || fs::exists(user.path() / "AppData" / "Local" / "Temp" / name))
            return true;
    return name.empty();
}

// The accounts that the access list in the probe's "access: " line lets in;
// "" when there is no such line.
std::set<std::string> accountsLetIn(const std::string &probeOutput)
{
    std::set<std::string> accounts;
    const std::size_t line = probeOutput.find("access: ");
    if (line == std::string::npos)
        return accounts;
    const std::string list = probeOutput.substr(line, probeOutput.find_first_of("\r\n", line) - line);
    // Each entry "(A;FLAGS;RIGHTS;;;ACCOUNT)" that allows.
    for (std::size_t at = list.find("(A;"); at != std::string::npos; at = list.find("(A;", at + 1)) {
        const std::size_t close = list.find(')', at);
        const std::string entry = list.substr(at, close - at);
        accounts.insert(entry.substr(entry.rfind(';') + 1));
    }
    return accounts;
}

// The names in `folder` with their sizes, but for the probe's "out".
std::set<std::string> listing(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "out")
            names.insert(entry.path().filename().string() + " "
                         + std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    return names;
}

std::string decryptedOnLinux(const fs::path &encrypted, const std::string &phrase, const fs::path &to)
{
    sarnith::crypto::decryptFile(encrypted.string(), to.string(), phrase);
    return readFile(to);
}

} // namespace

TEST(WindowsSetupProgram, IsAWindowProgramImportingSystemDllsOnly)
{
    const CommandResult kind = runProgram({"file", "-b", kWindowsSetup.string()});
    EXPECT_EQ(kind.out.rfind("PE32+ executable (GUI) x86-64", 0), 0u) << kind.out;
    const CommandResult dump = runProgram({"x86_64-w64-mingw32-objdump", "-p", kWindowsSetup.string()});
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::set<std::string> dlls;
    for (std::size_t at = dump.out.find("DLL Name: "); at != std::string::npos;
         at = dump.out.find("DLL Name: ", at + 1))
        dlls.insert(dump.out.substr(at + 10, dump.out.find('\n', at) - at - 10));
    EXPECT_EQ(dlls, (std::set<std::string>{"ADVAPI32.dll", "bcrypt.dll", "COMCTL32.dll", "GDI32.dll", "KERNEL32.dll",
                                           "msvcrt.dll", "ntdll.dll", "USER32.dll"}));
}

TEST(WindowsSetupGate, OpensPackagesMadeOnLinuxByteForByte)
{
    const char *const phrases[] = {
        "correct horse battery staple",
        "Grüße aus Köln, schön früh",             // Latin letters of two bytes each
        "日本語のパスフレーズです、十六文字以上", // three bytes each, 19 characters
    };
    for (const char *phrase : phrases) {
        SCOPED_TRACE(phrase);
        ScratchDir dir("wingate");
        const fs::path folder = dir / "Paquet données ñ";
        makePackage(folder, phrase);
        if (HasFatalFailure())
            return;
        const std::set<std::string> before = listing(folder);
        const CommandResult r = probe(folder, phrase);
        ASSERT_EQ(r.status, 0) << r.output();
        EXPECT_NE(r.out.find("private: "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("private: \r\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("left behind: no"), std::string::npos) << r.out;
        EXPECT_FALSE(inWineTemporaryFolder(r.out)) << r.out;
        // While it held the decrypted files, the private folder let in the
        // user and the system only: no group, no "Everyone".
        const std::set<std::string> accounts = accountsLetIn(r.out);
        EXPECT_FALSE(accounts.empty()) << r.out;
        for (const std::string &account : accounts)
            EXPECT_TRUE(account == "SY" || account.rfind("S-1-5-21-", 0) == 0) << account << " in " << r.out;
        EXPECT_EQ(readFile(folder / "out" / "script.inf"),
                  decryptedOnLinux(folder / "pkg.in_", phrase, dir / "linux.inf"));
        const std::string cabinet = readFile(folder / "out" / "cabinet.cab");
        EXPECT_EQ(cabinet, decryptedOnLinux(folder / "pkg.ecf", phrase, dir / "linux.cab"));
        EXPECT_EQ(cabinet.compare(0, 4, "MSCF"), 0);
        // Nothing written beside the package: its folder is as it was.
        EXPECT_EQ(listing(folder), before);
    }
}

TEST(WindowsSetupGate, RefusesWrongPhrasesAndMissingFilesLeavingNothing)
{
    const std::string right = "Grüße aus Köln, schön früh";
    struct Case {
        const char *what;
        std::string typed;
        const char *removed; // a package file taken away first
        int status;
        const char *message;
    };
    const Case cases[] = {
        {"a wrong phrase", "Grüsse aus Koeln, schoen frueh", nullptr, 1, ""},
        {"the right phrase in another form",
         "Gru\xcc\x88\xc3\x9f"
         "e aus Köln, schön früh",
         nullptr, 1, ""},
        {"no encrypted setup script", right, "pkg.in_", 2, "pkg.in_ is missing"},
        {"no encrypted cabinet", right, "pkg.ecf", 2, "pkg.ecf is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("wingate-refusal");
        const fs::path folder = dir / "pkg dir";
        makePackage(folder, right);
        if (HasFatalFailure())
            return;
        if (c.removed)
            fs::remove(folder / c.removed);
        const std::set<std::string> before = listing(folder);
        const CommandResult r = probe(folder, c.typed);
        EXPECT_EQ(r.status, c.status) << r.output();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("left behind: no"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_empty(folder / "out"));
        EXPECT_EQ(listing(folder), before);
    }
}
