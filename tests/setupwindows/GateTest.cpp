// setup's gate: every way a pass phrase and a package can meet, one attempt
// per run, nothing ever deleted.

#include "SetupTestKit.h"

#include "package/Marker.h"
#include "package/Sealing.h"
#include "package/SetupScript.h"
#include "setup/PinnedTexts.h"
#include "setupwindows/PassPhraseDialog.h"
#include "setupwindows/ReadmeWindow.h"
#include "setupwindows/SetupSession.h"
#include "support/PrivateMounts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace sarnith::test {

using namespace sarnith::setup;
namespace {

using sarnith::test::PrivateMounts;
using sarnith::test::ScratchDir;

const QString kTooShort = "You have not entered the correct number of Characters for a valid Pass Phrase.  "
                          "Please enter some more text.";

// The script of the package sealed again with its first line changed.
void resealWithFirstLine(const fs::path &directory, const std::string &firstLine)
{
    std::vector<std::string> lines = package::composeSetupScript(kPackageName, kInstallDirectory, {"a.txt"});
    lines[0] = firstLine;
    package::saveSetupScript(lines, directory / "demo.inf");
    package::sealSetupScript(directory, kPackageName, kPassPhrase);
    fs::remove(directory / "demo.inf");
}

// The decrypted file `name` is a file of its own now; what stood there
// (victim.txt, linked) is as it was, and nothing hidden is left over.
void expectReplaced(const fs::path &dir, const char *name)
{
    EXPECT_EQ(sarnith::test::readFile(dir / "victim.txt"), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name)));
    EXPECT_EQ(fs::hard_link_count(dir / name), 1u);
    EXPECT_NE(sarnith::test::readFile(dir / name), "precious");
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

void expectUntouchedFolder(const fs::path &folder)
{
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    for (const auto &entry : fs::directory_iterator(folder.parent_path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST(GateTest, EachOutcomeShowsItsMessagesAndStatusAndEndsOrStays)
{
    struct Row {
        const char *what;
        std::function<void(const fs::path &)> prepare;
        QString passPhrase;
        QStringList messages;
        QString status;
        bool ends;
        std::function<void(const fs::path &)> check;
    };
    const auto nothing = [](const fs::path &) {};
    const Row rows[] = {
        {"15 characters",
         nothing,
         "fifteen chars!!",
         {kTooShort},
         "",
         false,
         [](const fs::path &dir) { EXPECT_FALSE(fs::exists(dir / "demo.inf")); }},
        {"a wrong pass phrase of 16 characters",
         nothing,
         "sixteen chars!!!",
         {kWrongPassPhrase},
         kWorking,
         true,
         [](const fs::path &dir) {
             // The garbled script stays; nothing else is decrypted.
             EXPECT_EQ(fs::file_size(dir / "demo.inf"), fs::file_size(dir / "demo.in_"));
             EXPECT_FALSE(fs::exists(dir / "demo.cab"));
         }},
        {"the right pass phrase",
         nothing,
         kPassPhrase,
         {kMatched},
         kDone,
         false,
         [](const fs::path &dir) {
             EXPECT_TRUE(fs::exists(dir / "demo.inf"));
             EXPECT_TRUE(fs::exists(dir / "demo.cab"));
         }},
        {"a missing encrypted cabinet",
         [](const fs::path &dir) { fs::remove(dir / "demo.ecf"); },
         kPassPhrase,
         {kCabinetDecryptionError, kWrongPassPhrase},
         kStatusError,
         true,
         [](const fs::path &dir) { EXPECT_TRUE(fs::exists(dir / "demo.inf")); }},
        {"the marker line and a trailing blank",
         [](const fs::path &dir) { resealWithFirstLine(dir, std::string(package::kMarkerLine) + " "); },
         kPassPhrase,
         {kWrongPassPhrase},
         kWorking,
         true,
         nothing},
        {"a6 with a directory part",
         [](const fs::path &dir) {
             fs::create_directory(dir / "sub");
             fs::copy_file(dir / "demo.in_", dir / "sub" / "demo.in_");
             changeDescription(dir, [](auto &d) { d.encryptedScript = "sub/demo.in_"; });
         },
         kPassPhrase,
         {kScriptDecryptionError},
         kStatusError,
         false,
         [](const fs::path &dir) { EXPECT_FALSE(fs::exists(dir / "sub" / "demo.inf")); }},
        {"a6 naming the parent",
         [](const fs::path &dir) { changeDescription(dir, [](auto &d) { d.encryptedScript = ".."; }); },
         kPassPhrase,
         {kScriptDecryptionError},
         kStatusError,
         false,
         nothing},
        {"a4 with a directory part",
         [](const fs::path &dir) {
             fs::create_directory(dir / "sub");
             fs::copy_file(dir / "demo.ecf", dir / "sub" / "demo.ecf");
             changeDescription(dir, [](auto &d) { d.encryptedCabinet = "sub\\..\\sub/demo.ecf"; });
         },
         kPassPhrase,
         {kCabinetDecryptionError, kWrongPassPhrase},
         kStatusError,
         true,
         [](const fs::path &dir) { EXPECT_FALSE(fs::exists(dir / "demo.cab")); }},
        // What stands at a decrypted file's name is replaced, never written
        // through; only a folder there stops the stage.
        {"a symbolic link in place of the setup script",
         [](const fs::path &dir) { fs::create_symlink(dir / "victim.txt", dir / "demo.inf"); },
         kPassPhrase,
         {kMatched},
         kDone,
         false,
         [](const fs::path &dir) { expectReplaced(dir, "demo.inf"); }},
        {"a hard link in place of the setup script",
         [](const fs::path &dir) { fs::create_hard_link(dir / "victim.txt", dir / "demo.inf"); },
         kPassPhrase,
         {kMatched},
         kDone,
         false,
         [](const fs::path &dir) { expectReplaced(dir, "demo.inf"); }},
        {"a FIFO in place of the setup script",
         [](const fs::path &dir) { ASSERT_EQ(::mkfifo((dir / "demo.inf").c_str(), 0600), 0); },
         kPassPhrase,
         {kMatched},
         kDone,
         false,
         [](const fs::path &dir) { expectReplaced(dir, "demo.inf"); }},
        {"a folder in place of the setup script",
         [](const fs::path &dir) { fs::create_directories(dir / "demo.inf" / "inside"); },
         kPassPhrase,
         {kScriptDecryptionError},
         kStatusError,
         false,
         [](const fs::path &dir) { expectUntouchedFolder(dir / "demo.inf"); }},
        {"a symbolic link in place of the cabinet",
         [](const fs::path &dir) { fs::create_symlink(dir / "victim.txt", dir / "demo.cab"); },
         kPassPhrase,
         {kMatched},
         kDone,
         false,
         [](const fs::path &dir) { expectReplaced(dir, "demo.cab"); }},
        {"a hard link in place of the cabinet",
         [](const fs::path &dir) { fs::create_hard_link(dir / "victim.txt", dir / "demo.cab"); },
         kPassPhrase,
         {kMatched},
         kDone,
         false,
         [](const fs::path &dir) { expectReplaced(dir, "demo.cab"); }},
        {"a FIFO in place of the cabinet",
         [](const fs::path &dir) { ASSERT_EQ(::mkfifo((dir / "demo.cab").c_str(), 0600), 0); },
         kPassPhrase,
         {kMatched},
         kDone,
         false,
         [](const fs::path &dir) { expectReplaced(dir, "demo.cab"); }},
        {"a folder in place of the cabinet",
         [](const fs::path &dir) { fs::create_directories(dir / "demo.cab" / "inside"); },
         kPassPhrase,
         {kCabinetDecryptionError, kWrongPassPhrase},
         kStatusError,
         true,
         [](const fs::path &dir) { expectUntouchedFolder(dir / "demo.cab"); }},
        {"a FIFO as the encrypted setup script",
         [](const fs::path &dir) {
             fs::remove(dir / "demo.in_");
             ASSERT_EQ(::mkfifo((dir / "demo.in_").c_str(), 0600), 0);
         },
         kPassPhrase,
         {kScriptDecryptionError},
         kStatusError,
         false,
         nothing},
        {"a FIFO as the encrypted cabinet",
         [](const fs::path &dir) {
             fs::remove(dir / "demo.ecf");
             ASSERT_EQ(::mkfifo((dir / "demo.ecf").c_str(), 0600), 0);
         },
         kPassPhrase,
         {kCabinetDecryptionError, kWrongPassPhrase},
         kStatusError,
         true,
         nothing},
        {"a5 with a directory part",
         [](const fs::path &dir) {
             fs::create_directory(dir / "sub");
             changeDescription(dir, [](auto &d) { d.cabinet = "sub/demo.cab"; });
         },
         kPassPhrase,
         {kCabinetDecryptionError, kWrongPassPhrase},
         kStatusError,
         true,
         [](const fs::path &dir) { EXPECT_FALSE(fs::exists(dir / "sub" / "demo.cab")); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir("gate");
        makePackage(dir.path(), {{"a.txt", "alpha"}});
        sarnith::test::writeFile(dir / "victim.txt", "precious");
        row.prepare(dir.path());
        Gate gate(dir.path());
        gate.next(row.passPhrase);
        EXPECT_EQ(gate.shown(), row.messages);
        EXPECT_EQ(gate.dialog().statusText(), row.status);
        EXPECT_EQ(gate.session.terminated(), row.ends);
        const bool matched = row.status == kDone;
        EXPECT_EQ(gate.dialog().isVisible(), !row.ends && !matched);
        EXPECT_EQ(gate.session.readmeWindow().isVisible(), matched);
        // Nothing the gate touched is ever deleted.
        EXPECT_TRUE(fs::exists(dir / "demo.in_"));
        row.check(dir.path());
    }
}

TEST(GateTest, MissingScriptKeepsTheDialogAndTheSecondTryWorksOnceItIsBack)
{
    ScratchDir dir("gate");
    makePackage(dir.path(), {{"a.txt", "alpha"}});
    fs::rename(dir / "demo.in_", dir / "demo.in_.away");
    Gate gate(dir.path());
    gate.next(kPassPhrase);
    EXPECT_EQ(gate.shown(), QStringList{kScriptDecryptionError});
    EXPECT_EQ(gate.dialog().statusText(), kStatusError);
    EXPECT_TRUE(gate.dialog().isVisible());
    EXPECT_EQ(gate.dialog().passPhraseEdit()->text(), kPassPhrase);

    fs::rename(dir / "demo.in_.away", dir / "demo.in_");
    gate.dialog().nextButton()->click();
    EXPECT_EQ(gate.shown(), QStringList{kMatched});
    EXPECT_TRUE(gate.session.readmeWindow().isVisible());
    // The secret does not stay behind in the closed dialog.
    EXPECT_TRUE(gate.dialog().passPhraseEdit()->text().isEmpty());
}

TEST(GateTest, ReadOnlyPackageDirectoryDecryptsIntoAPrivateDirectoryRemovedAtTheEnd)
{
    ScratchDir scratch("gate");
    const fs::path package = scratch / "package";
    fs::create_directories(package);
    PrivateMounts mounts;
    if (!mounts.available())
        GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_TRUE(mounts.tmpfs(package));
    makePackage(package, {{"a.txt", "alpha"}});
    ASSERT_TRUE(mounts.readOnly(package));
    fs::path privateDirectory;
    {
        Gate gate(package);
        gate.next(kPassPhrase);
        EXPECT_EQ(gate.shown(), QStringList{kMatched});
        EXPECT_TRUE(gate.session.readmeWindow().isVisible());
        ASSERT_TRUE(gate.session.gate().inPrivateDirectory());
        privateDirectory = gate.session.gate().decryptedDirectory();
        EXPECT_EQ(fs::status(privateDirectory).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_TRUE(fs::is_regular_file(privateDirectory / "demo.inf"));
        EXPECT_TRUE(fs::is_regular_file(privateDirectory / "demo.cab"));
    }
    EXPECT_FALSE(fs::exists(privateDirectory));
    EXPECT_FALSE(fs::exists(package / "demo.inf"));
    EXPECT_FALSE(fs::exists(package / "demo.cab"));
}

} // namespace
} // namespace sarnith::test
