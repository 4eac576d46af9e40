// setup's gate and the package description it starts from, held to the
// package: names that would make a package stand for its own files, a
// setup.ini or an encrypted file that is not what it claims, and the secrets
// it decrypts, which never lie beside the package and never outlive it.

#include "support/HandCabinets.h"
#include "support/PrivateMounts.h"
#include "support/TestSupport.h"

#include "crypto/FileCipher.h"
#include "package/InstallPlan.h"
#include "package/PackageDescription.h"
#include "package/PackageFiles.h"
#include "package/Sealing.h"
#include "package/SetupScript.h"
#include "package/Unlock.h"
#include "platform/IoError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sarnith::test {
namespace {

namespace fs = std::filesystem;
using package::PackageDescription;
using package::PackageFileKey;

constexpr char kPhrase[] = "correct horse battery staple";
constexpr char kOther[] = "not the pass phrase of this package";

PackageDescription demoDescription()
{
    return package::describePackage("demo", "Demo", "the demo", "readme.txt", "myinstall");
}

// The package as the wizard writes it, with a hand-made cabinet.
void makePackage(const fs::path &dir)
{
    const std::string directory = dir.string();
    writeFile(dir / "demo.cab", handCabinet({{"a.txt", "alpha"}, {"b.txt", sampleBytes(70000, 3)}}));
    crypto::encryptFile((dir / "demo.cab").string(), (dir / "demo.ecf").string(), kPhrase);
    fs::remove(dir / "demo.cab");
    package::saveSetupScript(package::composeSetupScript("demo", "myinstall", {"a.txt", "b.txt"}),
                             (dir / "demo.inf").string());
    package::sealSetupScript(directory, "demo", kPhrase);
    fs::remove(dir / "demo.inf");
    package::writePackageDescription(directory, demoDescription());
    writeFile(dir / "readme.txt", "Read me.\r\n");
    writeFile(dir / "SETUP.EXE", "the program");
}

// Each test's own temporary directory, where the gate makes its private folder.
class GateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(pkg);
        fs::create_directories(tmp);
        if (const char *old = std::getenv("TMPDIR"))
            FOldTmp = old;
        ::setenv("TMPDIR", tmp.c_str(), 1);
        makePackage(pkg);
    }
    void TearDown() override
    {
        if (FOldTmp)
            ::setenv("TMPDIR", FOldTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    ScratchDir dir{"unlock"};
    fs::path pkg = dir / "pkg";
    fs::path tmp = dir / "tmp";

private:
    std::optional<std::string> FOldTmp;
};

TEST(PackageNamesTest, EachNameIsABareNameOfItsOwn)
{
    const struct {
        const char *what;
        std::function<void(PackageDescription &)> change;
        PackageFileKey key;
        std::string problem; // "" when setup takes the name
    } rows[] = {
        {"the wizard's names", [](auto &) {}, PackageFileKey::EncryptedScript, ""},
        {"the wizard's cabinet", [](auto &) {}, PackageFileKey::Cabinet, ""},
        {"the wizard's readme", [](auto &) {}, PackageFileKey::Readme, ""},
        {"no readme", [](auto &d) { d.readme = ""; }, PackageFileKey::Readme, ""},
        {"a script name without an extension", [](auto &d) { d.encryptedScript = "demo"; },
         PackageFileKey::EncryptedScript, ""},
        {"a6 naming the script it decrypts to", [](auto &d) { d.encryptedScript = "demo.inf"; },
         PackageFileKey::EncryptedScript, "a6 \"demo.inf\" is the name of the setup script it decrypts to"},
        {"a5 naming the encrypted cabinet", [](auto &d) { d.cabinet = "demo.ecf"; }, PackageFileKey::Cabinet,
         "a5 \"demo.ecf\" is also the name that a4 gives"},
        {"a4 naming the encrypted script", [](auto &d) { d.encryptedCabinet = "demo.in_"; },
         PackageFileKey::EncryptedCabinet, "a4 \"demo.in_\" is also the name that a6 gives"},
        {"a5 naming the setup script", [](auto &d) { d.cabinet = "DEMO.INF"; }, PackageFileKey::Cabinet,
         "a5 \"DEMO.INF\" is the name of the setup script a6 decrypts to"},
        {"a5 naming the setup program", [](auto &d) { d.cabinet = "SETUP.EXE"; }, PackageFileKey::Cabinet,
         "a5 \"SETUP.EXE\" is the name of the package's setup program"},
        {"a4 naming the setup program in lower case", [](auto &d) { d.encryptedCabinet = "setup.exe"; },
         PackageFileKey::EncryptedCabinet, "a4 \"setup.exe\" is the name of the package's setup program"},
        {"a6 naming setup.ini", [](auto &d) { d.encryptedScript = "Setup.Ini"; }, PackageFileKey::EncryptedScript,
         "a6 \"Setup.Ini\" is the name of the package description"},
        {"a3 leaving the directory", [](auto &d) { d.readme = "../../x"; }, PackageFileKey::Readme,
         "a3 \"../../x\" is not a bare file name in the package directory"},
        {"a3 an absolute path", [](auto &d) { d.readme = "/dev/zero"; }, PackageFileKey::Readme,
         "a3 \"/dev/zero\" is not a bare file name"},
        {"a3 with a backslash", [](auto &d) { d.readme = "docs\\readme.txt"; }, PackageFileKey::Readme,
         "is not a bare file name"},
        {"a3 naming the cabinet", [](auto &d) { d.readme = "demo.cab"; }, PackageFileKey::Readme,
         "a3 \"demo.cab\" is also the name that a5 gives"},
        {"a3 naming the setup script", [](auto &d) { d.readme = "demo.inf"; }, PackageFileKey::Readme,
         "is the name of the setup script a6 decrypts to"},
        {"a cabinet that a3 names too is still the cabinet", [](auto &d) { d.readme = "demo.cab"; },
         PackageFileKey::Cabinet, ""},
        {"an empty a6", [](auto &d) { d.encryptedScript = ""; }, PackageFileKey::EncryptedScript,
         "a6 \"\" is not a bare file name"},
        {"a4 naming the parent", [](auto &d) { d.encryptedCabinet = ".."; }, PackageFileKey::EncryptedCabinet,
         "is not a bare file name"},
        {"a line break in a name stays inside its line", [](auto &d) { d.readme = "../x\ny"; }, PackageFileKey::Readme,
         "a3 \"../x?y\" is not a bare file name"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        PackageDescription description = demoDescription();
        row.change(description);
        const std::string problem = package::fileNameProblem(description, row.key);
        if (row.problem.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_EQ(problem.rfind("setup.ini: ", 0), 0u) << problem;
            EXPECT_NE(problem.find(row.problem), std::string::npos) << problem;
        }
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
}

// setup.ini is read only as a regular file of bounded size; whatever else
// stands there reads as no file, without setup ever waiting on it.
TEST(PackageNamesTest, SetupIniIsARegularFileOfBoundedSize)
{
    ScratchDir dir("setup-ini");
    const struct {
        const char *what;
        std::function<void(const fs::path &)> make;
        int error; // what loading says; 0 when it reads the values
    } rows[] = {
        {"the wizard's file",
         [](const fs::path &d) { package::writePackageDescription(d.string(), demoDescription()); }, 0},
        {"missing", [](const fs::path &) {}, ENOENT},
        {"a FIFO", [](const fs::path &d) { ASSERT_EQ(::mkfifo((d / "setup.ini").c_str(), 0600), 0); }, EINVAL},
        {"a link to /dev/zero", [](const fs::path &d) { fs::create_symlink("/dev/zero", d / "setup.ini"); }, EINVAL},
        {"a folder", [](const fs::path &d) { fs::create_directory(d / "setup.ini"); }, EISDIR},
        {"larger than the bound",
         [](const fs::path &d) {
             package::writePackageDescription(d.string(), demoDescription());
             fs::resize_file(d / "setup.ini", package::kMaxDescriptionBytes + 1);
         },
         EFBIG},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path folder = dir / row.what;
        fs::create_directories(folder);
        row.make(folder);
        // In a child that an alarm ends: a read that waits is a failure, not a hang.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(20);
            int error = 0;
            try {
                package::loadPackageDescription(folder.string());
            } catch (const platform::IoError &e) {
                error = e.code();
            }
            const PackageDescription read = package::readPackageDescription(folder.string());
            const bool asExpected = row.error == 0 ? read.encryptedScript == "demo.in_"
                                                   : read.encryptedScript.empty() && read.title == "Secure Setup";
            ::_exit(error == row.error && asExpected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Every way through the gate: what it answers, what it decrypts and where,
// and that nothing is left, beside the package or in the temporary directory.
TEST_F(GateFixture, EachCaseUnlocksOrIsRefusedAndLeavesNothing)
{
    constexpr bool kScript = true, kCabinet = false;
    const struct {
        const char *what;
        std::function<void(PackageDescription &, const fs::path &)> prepare;
        const char *passPhrase;
        bool stageRefused;   // which stage refuses: kScript or kCabinet
        std::string refusal; // "" when both halves pass
    } rows[] = {
        {"the wizard's package", [](auto &, auto &) {}, kPhrase, kScript, ""},
        {"a wrong pass phrase", [](auto &, auto &) {}, kOther, kScript, "(wrong)"},
        {"links where the decrypted files were written once",
         [](auto &, const fs::path &p) {
             fs::create_symlink(p / "readme.txt", p / "demo.inf");
             fs::create_hard_link(p / "readme.txt", p / "demo.cab");
         },
         kPhrase, kScript, ""},
        {"a folder where the setup script was written once",
         [](auto &, const fs::path &p) { fs::create_directories(p / "demo.inf" / "inside"); }, kPhrase, kScript, ""},
        {"a6 naming the script it decrypts to",
         [](PackageDescription &d, const fs::path &p) {
             fs::rename(p / "demo.in_", p / "demo.inf");
             d.encryptedScript = "demo.inf";
         },
         kPhrase, kScript, "is the name of the setup script it decrypts to"},
        {"a5 naming the encrypted cabinet", [](PackageDescription &d, auto &) { d.cabinet = "demo.ecf"; }, kPhrase,
         kCabinet, "a5 \"demo.ecf\" is also the name that a4 gives"},
        {"a5 naming the setup program", [](PackageDescription &d, auto &) { d.cabinet = "SETUP.EXE"; }, kPhrase,
         kCabinet, "is the name of the package's setup program"},
        {"the encrypted script missing", [](auto &, const fs::path &p) { fs::remove(p / "demo.in_"); }, kPhrase,
         kScript, "demo.in_ is missing from "},
        {"the encrypted script a FIFO",
         [](auto &, const fs::path &p) {
             fs::remove(p / "demo.in_");
             ASSERT_EQ(::mkfifo((p / "demo.in_").c_str(), 0600), 0);
         },
         kPhrase, kScript, "cannot read demo.in_"},
        {"an encrypted script too large to be one",
         [](auto &, const fs::path &p) { fs::resize_file(p / "demo.in_", package::kMaxScriptBytes + 8); }, kPhrase,
         kScript, "demo.in_ is too large for a setup script"},
        {"the cabinet under another pass phrase",
         [](auto &, const fs::path &p) {
             writeFile(p / "x.cab", handCabinet({{"a.txt", "alpha"}}));
             crypto::encryptFile((p / "x.cab").string(), (p / "demo.ecf").string(), kOther);
             fs::remove(p / "x.cab");
         },
         kPhrase, kCabinet, "demo.ecf does not decrypt to a cabinet under this pass phrase"},
        {"an empty encrypted cabinet", [](auto &, const fs::path &p) { fs::resize_file(p / "demo.ecf", 0); }, kPhrase,
         kCabinet, "demo.ecf does not decrypt to a cabinet under this pass phrase"},
        {"a truncated encrypted cabinet",
         [](auto &, const fs::path &p) { fs::resize_file(p / "demo.ecf", fs::file_size(p / "demo.ecf") - 64); },
         kPhrase, kCabinet, "the file is truncated"},
        {"a sparse tail of 1 GiB after the cabinet",
         [](auto &, const fs::path &p) { fs::resize_file(p / "demo.ecf", fs::file_size(p / "demo.ecf") + (1 << 30)); },
         kPhrase, kCabinet, "bytes it decrypts to and one block"},
        {"one block after the cabinet",
         [](auto &, const fs::path &p) { fs::resize_file(p / "demo.ecf", fs::file_size(p / "demo.ecf") + 8); }, kPhrase,
         kCabinet, ""},
    };
    const auto good = snapshot(pkg);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(pkg);
        fs::create_directories(pkg);
        for (const auto &[name, bytes] : good)
            writeFile(pkg / name, bytes);
        PackageDescription description = demoDescription();
        row.prepare(description, pkg);
        const auto before = snapshot(pkg);
        std::optional<package::UnlockError::Stage> refusedAt;
        std::string message;
        bool matched = false;
        fs::path privateFolder;
        {
            package::PackageGate gate(pkg.string(), description);
            try {
                matched = gate.unlockSetupScript(row.passPhrase);
                privateFolder = gate.decryptedDirectory();
                if (matched)
                    gate.unlockCabinet(row.passPhrase);
            } catch (const package::UnlockError &e) {
                refusedAt = e.stage();
                message = e.what();
            }
            if (!privateFolder.empty()) {
                EXPECT_EQ(privateFolder.parent_path(), tmp);
                EXPECT_EQ(fs::status(privateFolder).permissions() & fs::perms::all, fs::perms::owner_all);
            }
            if (row.refusal.empty()) {
                ASSERT_TRUE(gate.unlocked()) << message;
                EXPECT_TRUE(fs::is_regular_file(privateFolder / "demo.inf"));
                EXPECT_TRUE(fs::is_regular_file(privateFolder / "demo.cab"));
                EXPECT_EQ(gate.cabinetPath(), (pkg / "demo.cab").string());
                EXPECT_LE(fs::file_size(privateFolder / "demo.cab"), fs::file_size(pkg / "demo.ecf"));
            } else if (row.refusal == "(wrong)") {
                EXPECT_FALSE(matched);
                EXPECT_FALSE(refusedAt);
            } else {
                ASSERT_TRUE(refusedAt) << "not refused";
                EXPECT_EQ(*refusedAt == package::UnlockError::Stage::Script, row.stageRefused) << message;
                EXPECT_NE(message.find(row.refusal), std::string::npos) << message;
                EXPECT_FALSE(gate.unlocked());
                // A refused cabinet is never written, however large it claims to be.
                if (!privateFolder.empty()) {
                    EXPECT_FALSE(fs::exists(privateFolder / description.cabinet));
                }
            }
        }
        // Nothing decrypted lies beside the package, nothing in it changed,
        // and the private folder has gone with the gate.
        EXPECT_EQ(snapshot(pkg), before);
        EXPECT_TRUE(fs::is_empty(tmp)) << (*fs::directory_iterator(tmp)).path();
    }
}

TEST_F(GateFixture, RemovedOnRequestAndSoNothingIsUnlockedAnyMore)
{
    package::PackageGate gate(pkg.string(), demoDescription());
    ASSERT_TRUE(gate.unlockSetupScript(kPhrase));
    gate.unlockCabinet(kPhrase);
    ASSERT_TRUE(gate.unlocked());
    const fs::path folder = gate.decryptedDirectory();
    gate.removeDecrypted();
    EXPECT_FALSE(gate.unlocked());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(gate.decryptedDirectory(), "");
    // A folder planted under the private folder's name since is not ours.
    fs::create_directories(folder);
    gate.removeDecrypted();
    EXPECT_TRUE(fs::exists(folder));
}

// A full temporary directory fails the decryption with its own name in the
// message, and leaves nothing there.
TEST_F(GateFixture, AFullTemporaryDirectoryIsNamed)
{
    PrivateMounts mounts;
    if (!mounts.available())
        GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_TRUE(mounts.fullTmpfs(tmp.string()));
    package::PackageGate gate(pkg.string(), demoDescription());
    try {
        gate.unlockSetupScript(kPhrase);
        gate.unlockCabinet(kPhrase);
        FAIL() << "a full temporary directory went unnoticed";
    } catch (const package::UnlockError &e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("into " + (tmp / "sarnith-setup-").string()), std::string::npos) << message;
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    }
    gate.removeDecrypted();
    fs::remove(tmp / "filler");
    EXPECT_TRUE(fs::is_empty(tmp));
}

} // namespace
} // namespace sarnith::test
