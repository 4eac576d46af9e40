// Finish opens the package it has just written as setup will: a package that
// opens is announced at once; one that would not install brings a warning
// naming the fault, and the author goes back to Step 3 or keeps it.

#include "crypto/FileCipher.h"
#include "package/SetupImage.h"
#include "support/TestSupport.h"
#include "widgets/Messages.h"
#include "wizard/DistributionWizard.h"
#include "wizard/WizardPages.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace sarnith;
using sarnith::test::ScratchDir;
using sarnith::widgets::Messages;
using Page = wizard::DistributionWizard::Page;

const QString kPassPhrase = QStringLiteral("sixteen chars ok");

class WizardCheck : public ::testing::Test {
protected:
    // The author's side before the wizard: the cabinet and its encrypted form.
    void SetUp() override
    {
        test::writeFile(dir / "notes.txt", std::string(5000, 'n'));
        test::writeFile(dir / "readme.txt", "Read me.\n");
        const test::CommandResult made =
            test::runProgram({std::string(SARNITH_BIN_DIR) + "/sarnith-cli", "compress", "-q", "--name", "demo",
                              "--dir", dir.path().string(), (dir / "notes.txt").string()});
        ASSERT_EQ(made.status, 0) << made.output();
        crypto::encryptFile((dir / "demo.cab").string(), (dir / "demo.ecf").string(), kPassPhrase.toStdString());
        messages.setRecording(true);
    }

    // Through the pages to Finish with `passPhrase`.
    void finish(const QString &passPhrase)
    {
        wizard.introductionPage().next->click();
        wizard.scriptPage().next->click();
        wizard.descriptionPage().next->click();
        ASSERT_EQ(wizard.page(), Page::Step3);
        wizard.passPhrasePage().passPhrase->setText(passPhrase);
        wizard.passPhrasePage().finish->click();
    }

    ScratchDir dir{"wizard-check"};
    Messages messages;
    wizard::DistributionWizard wizard{
        messages,
        {QStringLiteral("demo"), QString::fromStdString(dir.path().string()), {QStringLiteral("notes.txt")}},
        package::findResource(package::kSetupResourceType, package::kSetupResourceName)};
};

TEST_F(WizardCheck, APackageThatOpensIsReadyAtOnce)
{
    wizard.show();
    finish(kPassPhrase);
    EXPECT_EQ(wizard.page(), Page::Complete);
    EXPECT_TRUE(messages.shown().isEmpty());
    // The check wrote nothing beside the package.
    for (const auto &entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// The cabinet was encrypted under another pass phrase than the one typed now.
TEST_F(WizardCheck, APackageThatWouldNotInstallIsKeptOnlyByChoice)
{
    const QString typed = QStringLiteral("another pass phrase");
    const QString warning = QString::fromStdString("The package in " + dir.path().string()
                                                   + " would not install: demo.ecf does not decrypt to a cabinet "
                                                     "under this pass phrase.\n\nGo back to Step 3? Choose No to keep "
                                                     "the package as it is.");
    wizard.show();
    for (const QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "go back" : "keep");
        messages.clearShown();
        messages.setNextAnswer(answer);
        if (wizard.page() == Page::Step3) {
            wizard.passPhrasePage().finish->click();
        } else {
            finish(typed);
        }
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown().front().kind, Messages::Kind::Warning);
        EXPECT_EQ(messages.shown().front().text, warning);
        EXPECT_EQ(messages.shown().front().buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(wizard.page(), answer == QMessageBox::Yes ? Page::Step3 : Page::Complete);
        EXPECT_EQ(wizard.passPhrasePage().passPhrase->text(), typed);
        // Either way the files stay as written.
        for (const char *name : {"demo.inf", "demo.in_", "setup.ini", "SETUP.EXE", "demo.cab", "demo.ecf"})
            EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
}

TEST_F(WizardCheck, GoingBackTheAuthorTypesTheRightPassPhrase)
{
    wizard.show();
    messages.setNextAnswer(QMessageBox::Yes);
    finish(QStringLiteral("another pass phrase"));
    ASSERT_EQ(wizard.page(), Page::Step3);
    messages.clearShown();
    wizard.passPhrasePage().passPhrase->setText(kPassPhrase);
    wizard.passPhrasePage().finish->click();
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(wizard.page(), Page::Complete);
}

} // namespace
