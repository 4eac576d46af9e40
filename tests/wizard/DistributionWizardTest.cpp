// The Distribution Wizard driven offscreen through its pages, with the files
// each page writes compared whole and each failure row of the wizard.

#include "wizard/DistributionWizard.h"
#include "crypto/FileCipher.h"
#include "package/Marker.h"
#include "package/SetupImage.h"
#include "support/TestSupport.h"
#include "widgets/Messages.h"
#include "wizard/WizardPages.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace sarnith;
using namespace sarnith::wizard;
using sarnith::widgets::Messages;
using Page = DistributionWizard::Page;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;

namespace {

const QString kPassPhrase = QStringLiteral("sixteen chars ok");

std::string fixture(const std::string &name)
{
    return readFile(fs::path(SARNITH_TEST_DATA) / "package" / name);
}

// A wizard over a scratch output directory, its message boxes recorded.
struct WizardHarness {
    explicit WizardHarness(const QString &outputDirectory,
                           QStringList files = {QStringLiteral("read me.txt"), QStringLiteral("app.bin"),
                                                QStringLiteral("naïve.txt")})
        : wizard(messages, {QStringLiteral("demo"), outputDirectory, files},
                 package::findResource(package::kSetupResourceType, package::kSetupResourceName))
    {
        messages.setRecording(true);
    }

    void click(QPushButton *button)
    {
        EXPECT_TRUE(button->isVisible() || !wizard.isVisible()) << button->text().toStdString();
        button->click();
    }
    // Forward from the Introduction to Step 3, the Step 2 fields as in the fixture.
    void toStep3()
    {
        click(wizard.introductionPage().next);
        click(wizard.scriptPage().next);
        wizard.descriptionPage().title->setText(QStringLiteral("Demo Setup"));
        wizard.descriptionPage().readme->setText(QStringLiteral("read me.txt"));
        click(wizard.descriptionPage().next);
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto &shown : messages.shown())
            texts << shown.text;
        return texts;
    }

    Messages messages;
    DistributionWizard wizard;
};

QStringList captions(const QWidget &page)
{
    QStringList texts;
    for (const QPushButton *button : page.findChildren<QPushButton *>())
        texts << button->text() + (button->isEnabled() ? "" : " (disabled)")
                     + (button->isDefault() ? " (default)" : "");
    return texts;
}

} // namespace

TEST(DistributionWizard, OpensOnTheIntroductionWithTheMainWindowsValues)
{
    ScratchDir dir;
    WizardHarness h(QString::fromStdString(dir.path()));
    DistributionWizard &w = h.wizard;
    EXPECT_EQ(w.objectName(), "Form7");
    EXPECT_EQ(w.windowTitle(), "Distribution Wizard - Introduction");
    EXPECT_EQ(w.page(), Page::Introduction);
    EXPECT_GE(w.width(), 451);
    EXPECT_GE(w.height(), 299);
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.scriptPage().packageName->text(), "demo");
    EXPECT_EQ(w.scriptPage().outputDirectory->text(), QString::fromStdString(dir.path()));
    EXPECT_EQ(w.scriptPage().installDirectory->text(), "myinstall\\directory");
    EXPECT_EQ(w.scriptPage().fileList->count(), 3);
    EXPECT_EQ(w.scriptPage().fileList->item(2)->text(), "naïve.txt");
    EXPECT_EQ(w.scriptPage().fileList->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.descriptionPage().title->text(), "");
    EXPECT_EQ(w.descriptionPage().readme->text(), "readme.txt");
    EXPECT_EQ(w.passPhrasePage().passPhrase->echoMode(), QLineEdit::Password);

    // Every field and text carries its name; the pages' buttons, left to right.
    for (const char *name : {"Panel1", "Panel2", "Panel4", "Panel5", "Edit1", "Edit2", "ListBox1", "Edit3", "Edit4",
                             "Edit5", "Edit6", "Edit7", "Label2", "Label18", "Label19"})
        EXPECT_TRUE(w.findChild<QWidget *>(name)) << name;
    EXPECT_EQ(captions(w.introductionPage()), QStringList({"< &Back (disabled)", "&Next >", "&Cancel"}));
    EXPECT_EQ(captions(w.scriptPage()), QStringList({"< &Back", "&Next >", "&Cancel"}));
    EXPECT_EQ(captions(w.descriptionPage()), QStringList({"&< &Back", "&Next >", "&Cancel"}));
}

TEST(DistributionWizard, ForwardAndBackThroughEveryPageWritesThePackage)
{
    ScratchDir dir;
    const QString out = QString::fromStdString(dir.path());
    WizardHarness h(out);
    DistributionWizard &w = h.wizard;
    w.show();

    h.click(w.introductionPage().next);
    EXPECT_EQ(w.windowTitle(), "Distribution Wizard - Step 1");
    h.click(w.scriptPage().back);
    EXPECT_EQ(w.windowTitle(), "Distribution Wizard - Introduction");
    h.click(w.introductionPage().next);
    EXPECT_FALSE(fs::exists(dir / "demo.inf"));

    h.click(w.scriptPage().next);
    EXPECT_EQ(w.page(), Page::Step2);
    EXPECT_EQ(w.windowTitle(), "Distribution Wizard - Step 2");
    // The fixture's list names app.bin twice, which the wizard now refuses:
    // the same bytes with the second of each left out.
    std::string expected = fixture("fixture.inf");
    expected.erase(expected.find("app.bin=1\r\n"), 11);
    expected.erase(expected.find("app.bin\r\n", expected.find("[copy.files]")), 9);
    EXPECT_EQ(readFile(dir / "demo.inf"), expected);
    EXPECT_EQ(w.descriptionPage().result->text(),
              "demo.inf can be found in your " + out + " directory.  Task completed successfully");

    h.click(w.descriptionPage().back);
    EXPECT_EQ(w.page(), Page::Step1);
    w.scriptPage().installDirectory->setText(QStringLiteral("elsewhere"));
    h.click(w.scriptPage().next);
    EXPECT_NE(readFile(dir / "demo.inf").find("copy.files = 30,elsewhere\r\n"), std::string::npos);

    w.descriptionPage().title->setText(QStringLiteral("Demo Setup"));
    w.descriptionPage().readme->setText(QStringLiteral("first.txt"));
    h.click(w.descriptionPage().next);
    EXPECT_EQ(w.page(), Page::Step3);
    EXPECT_EQ(w.windowTitle(), "Distribution Wizard - Step 3");
    EXPECT_EQ(captions(w.passPhrasePage()), QStringList({"< &Back", "&Finish (default)", "&Cancel"}));
    h.click(w.passPhrasePage().back);
    EXPECT_EQ(w.page(), Page::Step2);
    // Going forward again rewrites setup.ini with the changed readme.
    w.descriptionPage().readme->setText(QStringLiteral("read me.txt"));
    h.click(w.descriptionPage().next);
    EXPECT_EQ(w.page(), Page::Step3);
    EXPECT_EQ(readFile(dir / "setup.ini"), std::string(fixture("setup.ini"))
                                               .replace(fixture("setup.ini").find("myinstall\\directory"),
                                                        std::strlen("myinstall\\directory"), "elsewhere"));
    EXPECT_EQ(w.completePage().directory->text(), "You should find them in your " + out + " directory");
    EXPECT_EQ(w.completePage().files->text(), "demo.in_\ndemo.ecf\nsetup.exe\nsetup.ini\nread me.txt");

    // 15 characters are refused, with the focus back in the field; 16 pass.
    QLineEdit *pass = w.passPhrasePage().passPhrase;
    pass->setText(kPassPhrase.left(15));
    w.passPhrasePage().back->setFocus();
    h.click(w.passPhrasePage().finish);
    EXPECT_EQ(h.shownTexts(), QStringList({"You have not entered the correct number of Characters for a valid Pass "
                                           "Phrase.  Please enter some more text."}));
    EXPECT_EQ(h.messages.shown().front().kind, Messages::Kind::Error);
    EXPECT_EQ(QApplication::focusWidget() == pass || w.focusWidget() == pass, true);
    EXPECT_EQ(w.page(), Page::Step3);
    EXPECT_FALSE(fs::exists(dir / "demo.in_"));

    // No cabinet was made for this package: the check on Finish warns, and
    // the author keeps the package as written.
    pass->setText(kPassPhrase);
    h.messages.setNextAnswer(QMessageBox::No);
    h.click(w.passPhrasePage().finish);
    EXPECT_EQ(w.page(), Page::Complete);
    EXPECT_EQ(w.windowTitle(), "Distribution Wizard - Complete");
    EXPECT_EQ(captions(w.completePage()), QStringList({"&Close (default)"}));
    ASSERT_EQ(h.messages.shown().size(), 2);
    EXPECT_EQ(h.messages.shown().back().kind, Messages::Kind::Warning);
    EXPECT_TRUE(h.messages.shown().back().text.contains("demo.ecf is missing")) << h.shownTexts().back().toStdString();

    // The sealed script opens under the pass phrase; SETUP.EXE is this build's setup.
    fs::create_directory(dir / "opened");
    crypto::decryptFile(dir / "demo.in_", dir / "opened" / "demo.inf", kPassPhrase.toStdString());
    EXPECT_TRUE(package::checkMarkerLine(dir / "opened" / "demo.inf"));
    EXPECT_EQ(readFile(dir / "SETUP.EXE"), readFile(fs::path(SARNITH_BIN_DIR) / "setup"));
    EXPECT_EQ(fs::status(dir / "SETUP.EXE").permissions(), fs::perms(0755));

    QSignalSpy finished(&w, &QDialog::finished);
    h.click(w.completePage().close);
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(fs::exists(dir / "demo.inf"));
}

TEST(DistributionWizard, FailuresAreReportedAndThePageStays)
{
    ScratchDir dir;
    const std::string out = dir.path();
    struct Row {
        const char *row;
        std::function<void()> prepare; // before the step
        std::function<void(WizardHarness &)> step;
        Page stays;
        QString message;
    };
    const Row rows[] = {
        {"missing output directory", [&] { fs::remove_all(dir / "out"); },
         [](WizardHarness &h) {
             h.click(h.wizard.introductionPage().next);
             h.click(h.wizard.scriptPage().next);
         },
         Page::Step1, "There was an error while trying to create demo.inf"},
        {"two files of one name", [&] { fs::create_directories(dir / "out"); },
         [](WizardHarness &h) {
             h.wizard.scriptPage().fileList->addItem(QStringLiteral("APP.BIN"));
             h.click(h.wizard.introductionPage().next);
             h.click(h.wizard.scriptPage().next);
             EXPECT_FALSE(
                 fs::exists(fs::path(h.wizard.scriptPage().outputDirectory->text().toStdString()) / "demo.inf"));
         },
         Page::Step1,
         "There was an error while trying to create demo.inf\n\nThe setup script cannot hold the name \"APP.BIN\": "
         "another file of the list has the same name (\"app.bin\"), and only one of them could be installed."},
        {"a file name that would start a section", [&] { fs::create_directories(dir / "out"); },
         [](WizardHarness &h) {
             h.wizard.scriptPage().fileList->addItem(QStringLiteral("evil.sh\r\n[DefaultInstall]"));
             h.click(h.wizard.introductionPage().next);
             h.click(h.wizard.scriptPage().next);
         },
         Page::Step1,
         "There was an error while trying to create demo.inf\n\nThe setup script cannot hold the name "
         "\"evil.sh??[DefaultInstall]\": it holds a control character (a line break, a tab or the like)."},
        {"setup.ini cannot be created", [&] { fs::create_directories(dir / "out" / "setup.ini" / "x"); },
         [](WizardHarness &h) {
             h.click(h.wizard.introductionPage().next);
             h.click(h.wizard.scriptPage().next);
             h.click(h.wizard.descriptionPage().next);
         },
         Page::Step2, QString::fromStdString("Cannot create file " + out + "/out/setup.ini.")},
        {"Finish with the setup script deleted", [&] { fs::create_directories(dir / "out"); },
         [&](WizardHarness &h) {
             h.toStep3();
             fs::remove(dir / "out" / "demo.inf");
             h.wizard.passPhrasePage().passPhrase->setText(kPassPhrase);
             h.click(h.wizard.passPhrasePage().finish);
         },
         Page::Step3,
         QString::fromStdString("There was an unknown error whilst attempting to encrypt " + out + "/out/demo.inf")},
        {"Finish with SETUP.EXE in the way", [&] { fs::create_directories(dir / "out" / "SETUP.EXE" / "x"); },
         [&](WizardHarness &h) {
             h.toStep3();
             h.wizard.passPhrasePage().passPhrase->setText(kPassPhrase);
             h.click(h.wizard.passPhrasePage().finish);
         },
         Page::Step3, QString::fromStdString("There was an error while trying to create " + out + "/out/SETUP.EXE")},
    };
    for (const Row &row : rows) {
        fs::remove_all(dir / "out");
        row.prepare();
        WizardHarness h(QString::fromStdString(out + "/out"));
        h.wizard.show();
        row.step(h);
        EXPECT_EQ(h.wizard.page(), row.stays) << row.row;
        EXPECT_EQ(h.shownTexts(), QStringList{row.message}) << row.row;
        for (const auto &shown : h.messages.shown()) {
            EXPECT_EQ(shown.kind, Messages::Kind::Error) << row.row;
            EXPECT_EQ(shown.buttons, QMessageBox::Ok) << row.row;
            EXPECT_EQ(shown.helpContext, row.stays == Page::Step1 ? 1 : 0) << row.row;
        }
    }
}

TEST(DistributionWizard, CancelAndTheCloseBoxEndAtOnceKeepingWhatWasWritten)
{
    ScratchDir dir;
    for (int page = 0; page <= int(Page::Step3); ++page) {
        for (bool closeBox : {false, true}) {
            WizardHarness h(QString::fromStdString(dir.path()));
            h.wizard.show();
            if (page >= int(Page::Step1))
                h.click(h.wizard.introductionPage().next);
            if (page >= int(Page::Step2))
                h.click(h.wizard.scriptPage().next);
            if (page >= int(Page::Step3))
                h.click(h.wizard.descriptionPage().next);
            ASSERT_EQ(int(h.wizard.page()), page);
            if (closeBox) {
                h.wizard.close();
            } else {
                QWidget *current =
                    std::array<QWidget *, 4>{&h.wizard.introductionPage(), &h.wizard.scriptPage(),
                                             &h.wizard.descriptionPage(), &h.wizard.passPhrasePage()}[page];
                h.click(current->findChild<QPushButton *>("cancelButton"));
            }
            EXPECT_FALSE(h.wizard.isVisible());
            EXPECT_EQ(h.wizard.result(), QDialog::Rejected);
            EXPECT_TRUE(h.messages.shown().isEmpty());
        }
    }
    EXPECT_TRUE(fs::exists(dir / "demo.inf"));
    EXPECT_TRUE(fs::exists(dir / "setup.ini"));
}

TEST(DistributionWizard, ThePassPhraseFieldTakesAtMost56Characters)
{
    ScratchDir dir;
    WizardHarness h(QString::fromStdString(dir.path()));
    QLineEdit *pass = h.wizard.passPhrasePage().passPhrase;
    QTest::keyClicks(pass, QString(60, QLatin1Char('k')));
    EXPECT_EQ(pass->text().size(), 56);
}

TEST(DistributionWizard, ALongDirectoryGetsTheRoomItsLinesNeed)
{
    ScratchDir dir;
    const fs::path out = dir / std::string(200, 'd') / std::string(200, 'e');
    fs::create_directories(out);
    WizardHarness h(QString::fromStdString(out.string()));
    DistributionWizard &w = h.wizard;
    w.show();
    h.click(w.introductionPage().next);
    const QSize before = w.size();
    h.click(w.scriptPage().next);
    ASSERT_EQ(w.page(), Page::Step2);
    EXPECT_GT(w.height(), before.height());
    EXPECT_GE(w.height(), w.layout()->totalHeightForWidth(w.width()));
}
