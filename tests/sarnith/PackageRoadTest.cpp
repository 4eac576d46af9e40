// The road of one package from the windows (New Cab, Add Files, Compress
// Files, the encryption, the Distribution Wizard) and from sarnith-cli
// package, which must give the same files byte for byte.

#include "Harness.h"

#include "crypto/FileCipher.h"
#include "package/Marker.h"
#include "support/TestSupport.h"
#include "support/WindowsProgramStandIn.h"
#include "wizard/DistributionWizard.h"
#include "wizard/WizardPages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace fs = std::filesystem;

namespace sarnith::test {
namespace {

using namespace sarnith::widgets;

using PackageRoadTest = SettingsSandbox;

const char kPassPhrase[] = "sixteen chars ok";

// Answers the wizard: the fields as given, through every page, then Close.
int runWizard(QDialog &dialog, QStringList &listed)
{
    auto &w = dynamic_cast<wizard::DistributionWizard &>(dialog);
    for (int row = 0; row < w.scriptPage().fileList->count(); ++row)
        listed << w.scriptPage().fileList->item(row)->text();
    w.introductionPage().next->click();
    w.scriptPage().installDirectory->setText(QStringLiteral("apps\\demo"));
    w.scriptPage().next->click();
    w.descriptionPage().title->setText(QStringLiteral("Demo Setup"));
    w.descriptionPage().description->setText(QStringLiteral("A demonstration"));
    w.descriptionPage().readme->setText(QStringLiteral("read me.txt"));
    w.descriptionPage().next->click();
    w.passPhrasePage().passPhrase->setText(QString::fromLatin1(kPassPhrase));
    w.passPhrasePage().finish->click();
    EXPECT_EQ(w.page(), wizard::DistributionWizard::Page::Complete);
    w.completePage().close->click();
    return w.result();
}

TEST_F(PackageRoadTest, TheWindowsAndTheCommandLineMakeTheSamePackage)
{
    const QStringList sources = {makeFile("src/one.txt", "one\n"), makeFile("src/three.txt", QByteArray(70000, 't')),
                                 makeFile("src/two.txt", "two\n"), makeFile("src/read me.txt", "read me\n")};
    const fs::path windows = FFiles.filePath("windows").toStdString();
    const fs::path cli = FFiles.filePath("cli").toStdString();
    fs::create_directories(windows);
    fs::create_directories(cli);
    // The author puts the readme into the package directory.
    for (const fs::path &directory : {windows, cli})
        writeFile(directory / "read me.txt", "read me\n");

    Harness h;
    h.answerNewCab(QStringLiteral("demo"), QString::fromStdString(windows));
    h.action("NewCab1")->trigger();
    h.addFiles(sources);
    h.window->runCommand([&] { h.window->compressFiles(); });
    crypto::encryptFile(windows / "demo.cab", windows / "demo.ecf", kPassPhrase);
    QStringList listed;
    h.onDialog = [&](QDialog &dialog) { return runWizard(dialog, listed); };
    h.window->toolButtons().at(5)->click();
    EXPECT_EQ(h.dialogs.last(), "Form7");
    // The main window's list, last row first.
    EXPECT_EQ(listed, QStringList({"two.txt", "three.txt", "read me.txt", "one.txt"}));

    writeFile(FFiles.filePath("pass").toStdString(), std::string(kPassPhrase) + "\n");
    std::string command = shellQuote(std::string(SARNITH_BIN_DIR) + "/sarnith-cli") + " package --name demo --dir "
                          + shellQuote(cli) + " --install-dir 'apps\\demo'"
                          + " --title 'Demo Setup' --description 'A demonstration' --readme 'read me.txt'"
                          + " --pass-file " + shellQuote(FFiles.filePath("pass").toStdString());
    for (const QString &source : sources)
        command += " " + shellQuote(source.toStdString());
    const CommandResult result = runCommand(command);
    ASSERT_EQ(result.status, 0) << result.output();
    const std::string c = cli.string();
    EXPECT_EQ(result.out,
              c + "/demo.in_\n" + c + "/demo.ecf\n" + c + "/SETUP.EXE\n" + c + "/setup.ini\n" + c + "/read me.txt\n");
    EXPECT_EQ(result.err, "");

    for (const char *file : {"demo.cab", "demo.ecf", "demo.inf", "setup.ini", "demo.in_", "SETUP.EXE"}) {
        ASSERT_TRUE(fs::exists(windows / file)) << file;
        EXPECT_EQ(readFile(cli / file), readFile(windows / file)) << file;
    }
    EXPECT_EQ(fs::status(cli / "SETUP.EXE").permissions(), fs::perms(0755));
    EXPECT_EQ(readFile(cli / "SETUP.EXE"), readFile(fs::path(SARNITH_BIN_DIR) / "setup"));

    // The end user's side: the script opens under the pass phrase, and the
    // cabinet decrypted from the .ecf gives back the files.
    const fs::path user = FFiles.filePath("user").toStdString();
    fs::create_directories(user / "files");
    crypto::decryptFile(cli / "demo.in_", user / "demo.inf", kPassPhrase);
    EXPECT_TRUE(package::checkMarkerLine(user / "demo.inf"));
    crypto::decryptFile(cli / "demo.ecf", user / "demo.cab", kPassPhrase);
    const CommandResult extracted = runCommand("cabextract -q -d " + shellQuote((user / "files").string()) + " "
                                               + shellQuote((user / "demo.cab").string()));
    ASSERT_EQ(extracted.status, 0) << extracted.output();
    for (const QString &source : sources)
        EXPECT_EQ(readFile(user / "files" / fs::path(source.toStdString()).filename()), readFile(source.toStdString()));
}

// The end users' system chosen on Step 3 is offered again the next time the
// wizard opens; Windows takes the installation's helper setup-win.exe.
TEST_F(PackageRoadTest, TheWizardRemembersTheEndUsersSystem)
{
    makeFile("bin/setup-win.exe", QByteArray::fromStdString(windowsSetupStandIn()));
    Harness h({QStringLiteral("sarnith"), QStringLiteral("/noquery")}, FFiles.filePath("bin/").toStdString());
    EXPECT_EQ(h.window->windowsSetupPath(), FFiles.filePath("bin/setup-win.exe"));
    const fs::path out = FFiles.filePath("out").toStdString();
    fs::create_directories(out);
    writeFile(out / "readme.txt", "read me\n");
    h.answerNewCab(QStringLiteral("demo"), QString::fromStdString(out));
    h.action("NewCab1")->trigger();
    h.addFiles({makeFile("src/one.txt", "one\n")});
    h.window->runCommand([&] { h.window->compressFiles(); });
    crypto::encryptFile(out / "demo.cab", out / "demo.ecf", kPassPhrase);

    // Returns whether Windows was offered ticked.
    auto makeFor = [&](bool windows) {
        bool offered = false;
        h.onDialog = [&](QDialog &dialog) {
            auto &w = dynamic_cast<wizard::DistributionWizard &>(dialog);
            offered = w.passPhrasePage().forWindows->isChecked();
            w.introductionPage().next->click();
            w.scriptPage().next->click();
            w.descriptionPage().next->click();
            w.passPhrasePage().forWindows->setChecked(windows);
            w.passPhrasePage().passPhrase->setText(QString::fromLatin1(kPassPhrase));
            w.passPhrasePage().finish->click();
            EXPECT_EQ(w.page(), wizard::DistributionWizard::Page::Complete);
            w.completePage().close->click();
            return w.result();
        };
        h.window->toolButtons().at(5)->click();
        EXPECT_TRUE(h.window->messages().shown().isEmpty());
        return offered;
    };
    EXPECT_FALSE(makeFor(true));
    EXPECT_EQ(setting("SetupTarget").toString(), "windows");
    EXPECT_TRUE(readFile(out / "SETUP.EXE") == windowsSetupStandIn()) << "SETUP.EXE is another program";
    EXPECT_TRUE(makeFor(false));
    EXPECT_EQ(setting("SetupTarget").toString(), "linux");
    EXPECT_TRUE(readFile(out / "SETUP.EXE") == readFile(fs::path(SARNITH_BIN_DIR) / "setup"))
        << "SETUP.EXE is another program";
    EXPECT_FALSE(makeFor(false));
}

} // namespace
} // namespace sarnith::test
