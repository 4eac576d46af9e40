// The end users' system on Step 3: Finish writes the setup program for
// Windows (the installation's helper) or the built-in one for Linux, checks
// the package for that system, and writes nothing when the Windows program
// is missing.

#include "crypto/FileCipher.h"
#include "package/SetupImage.h"
#include "support/TestSupport.h"
#include "support/WindowsProgramStandIn.h"
#include "widgets/Messages.h"
#include "wizard/DistributionWizard.h"
#include "wizard/WizardPages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace sarnith;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::widgets::Messages;
using Page = wizard::DistributionWizard::Page;

// SetUp encrypts demo.ecf under this phrase and toStep3 types the same one, so the check at Finish
// can decrypt the cabinet and a message can only come from the choice of system.
const QString kPassPhrase = QStringLiteral("sixteen chars ok");

class WizardTarget : public ::testing::Test {
protected:
    // The package directory is out; notes.txt and the helper stay one level up in dir. A SETUP.EXE
    // or demo.in_ found in out therefore comes from Finish, not from this preparation.
    void SetUp() override
    {
        fs::create_directories(out);
        test::writeFile(dir / "notes.txt", std::string(5000, 'n'));
        test::writeFile(out / "readme.txt", "Read me.\n");
        test::writeFile(helper, test::windowsSetupStandIn());
        const test::CommandResult made =
            test::runProgram({std::string(SARNITH_BIN_DIR) + "/sarnith-cli", "compress", "-q", "--name", "demo",
                              "--dir", out.string(), (dir / "notes.txt").string()});
        // Stops here when the cabinet was not made, since encryptFile below reads demo.cab.
        ASSERT_EQ(made.status, 0) << made.output();
        crypto::encryptFile((out / "demo.cab").string(), (out / "demo.ecf").string(), kPassPhrase.toStdString());
        messages.setRecording(true);
    }

    // Replaces the fixture's wizard, so a reference returned by an earlier call dangles once this
    // is called again. The target and the helper's path are set before the window is shown, so
    // Step 3 already offers the box in the matching state.
    wizard::DistributionWizard &open(package::SetupTarget target)
    {
        wizard::WizardStart start{
            QStringLiteral("demo"), QString::fromStdString(out.string()), {QStringLiteral("notes.txt")}};
        FWizard = std::make_unique<wizard::DistributionWizard>(
            messages, start, package::findResource(package::kSetupResourceType, package::kSetupResourceName));
        FWizard->setTarget(target);
        FWizard->setWindowsSetupPath(QString::fromStdString(helper.string()));
        FWizard->show();
        return *FWizard;
    }
    // Leaves Finish to the caller, who may still change the box first. A failed ASSERT_EQ returns
    // from this function only; the calling test goes on.
    void toStep3(wizard::DistributionWizard &w)
    {
        w.introductionPage().next->click();
        w.scriptPage().next->click();
        w.descriptionPage().next->click();
        ASSERT_EQ(w.page(), Page::Step3);
        w.passPhrasePage().passPhrase->setText(kPassPhrase);
    }

    ScratchDir dir{"wizard-target"};
    // Both paths are built from dir, so dir has to be declared above them.
    fs::path out = dir / "out";
    fs::path helper = dir / "setup-win.exe";
    Messages messages;

private:
    // Declared last so that it is destroyed first, while the messages object handed to the wizard
    // still exists.
    std::unique_ptr<wizard::DistributionWizard> FWizard;
};

TEST_F(WizardTarget, FinishWritesTheSetupProgramOfTheChosenSystem)
{
    auto &w = open(package::SetupTarget::Linux);
    QCheckBox *box = w.passPhrasePage().forWindows;
    EXPECT_EQ(box->objectName(), "WindowsTarget");
    EXPECT_EQ(box->text(), "Make SETUP.EXE for &Windows end users");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(w.finishedTarget());
    toStep3(w);
    // Checked only now because a Qt widget counts as visible only when its parents are shown too,
    // which takes Step 3 being the current page.
    EXPECT_TRUE(box->isVisible());
    box->setChecked(true);
    w.passPhrasePage().finish->click();
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().front().text.toStdString();
    EXPECT_EQ(w.page(), Page::Complete);
    // Compared with == inside EXPECT_TRUE so that a mismatch prints the short text and not the
    // bytes of two programs.
    EXPECT_TRUE(readFile(out / "SETUP.EXE") == test::windowsSetupStandIn()) << "SETUP.EXE is another program";
    EXPECT_EQ(w.finishedTarget(), package::SetupTarget::Windows);

    // Offered ticked when the author chose Windows last; unticked, Linux.
    auto &again = open(package::SetupTarget::Windows);
    EXPECT_TRUE(again.passPhrasePage().forWindows->isChecked());
    toStep3(again);
    again.passPhrasePage().forWindows->setChecked(false);
    again.passPhrasePage().finish->click();
    EXPECT_EQ(again.page(), Page::Complete);
    // The first wizard left the Windows program under this name in the same directory, so equality
    // here also shows that a second Finish overwrites it.
    EXPECT_TRUE(readFile(out / "SETUP.EXE") == readFile(fs::path(SARNITH_BIN_DIR) / "setup"))
        << "SETUP.EXE is another program";
    EXPECT_EQ(again.finishedTarget(), package::SetupTarget::Linux);
}

TEST_F(WizardTarget, WithoutTheWindowsProgramFinishWritesNothingAndStays)
{
    // Only the file goes; open still hands its path to the wizard, and the error text below names
    // that path.
    fs::remove(helper);
    auto &w = open(package::SetupTarget::Windows);
    toStep3(w);
    w.passPhrasePage().finish->click();
    // Has to be an ASSERT, since the lines below take front() of the list.
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown().front().kind, Messages::Kind::Error);
    EXPECT_EQ(messages.shown().front().text.toStdString(),
              "There was an error while trying to create " + (out / "SETUP.EXE").string()
                  + "\n\nthe setup program for Windows end users is not installed: " + helper.string()
                  + " is missing (it comes with a Sarnith built with its Windows programs)");
    EXPECT_EQ(w.page(), Page::Step3);
    EXPECT_FALSE(w.finishedTarget());
    EXPECT_FALSE(fs::exists(out / "demo.in_"));
    EXPECT_FALSE(fs::exists(out / "SETUP.EXE"));

    // Put in place, the same Finish goes through.
    messages.clearShown();
    // The wizard is still the same one, on Step 3 with its pass phrase typed, so this passes only
    // if Finish looks for the helper anew on each click.
    test::writeFile(helper, test::windowsSetupStandIn());
    w.passPhrasePage().finish->click();
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(w.page(), Page::Complete);
}

} // namespace
