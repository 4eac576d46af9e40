#include "Harness.h"

#include "sarnith/SelfExtractingPreference.h"
#include "sarnith/Settings.h"
#include "sarnith/StatusStrip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace sarnith::test {
namespace {

using namespace sarnith::widgets;

using NewCabinetTest = SettingsSandbox;

TEST_F(NewCabinetTest, DialogHasItsCaptionControlsAndFixedSize)
{
    Messages messages;
    NewCabinetDialog dialog(messages, {}, true);
    EXPECT_EQ(dialog.objectName(), "Form8");
    EXPECT_EQ(dialog.windowTitle(), "New Cabinet File");
    EXPECT_EQ(dialog.size(), QSize(328, 177));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    // No title-bar button at all: minimising the modal dialog would hide the program.
    for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                  Qt::WindowSystemMenuHint})
        EXPECT_FALSE(dialog.windowFlags().testFlag(button)) << button;
    QStringList labels;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        labels.append(label->text());
    EXPECT_EQ(labels, (QStringList{"Enter Cabinet Name (No Extension Required):", "Output Directory:"}));
    EXPECT_EQ(dialog.selfExtractingBox()->text(), "Make Self Extracting");
    EXPECT_TRUE(dialog.selfExtractingBox()->isChecked());
    // The compression beside it: MSZIP unless asked, then LZX by window.
    QStringList methods;
    for (int i = 0; i < dialog.compressionBox()->count(); ++i)
        methods.append(dialog.compressionBox()->itemText(i));
    EXPECT_EQ(methods, (QStringList{"MSZIP", "LZX 32 KiB", "LZX 64 KiB", "LZX 128 KiB", "LZX 256 KiB", "LZX 512 KiB",
                                    "LZX 1 MiB", "LZX 2 MiB"}));
    EXPECT_EQ(dialog.compressionBox()->currentText(), "MSZIP");
    EXPECT_EQ(dialog.compression().text(), "mszip");
    EXPECT_EQ(dialog.okButton()->text(), "&OK");
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_EQ(dialog.exitButton()->text(), "&Exit");
    EXPECT_TRUE(dialog.nameEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.directoryEdit()->text().isEmpty());

    // No cancel key and no close box: the dialog stays.
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    dialog.exitButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.exitChosen());
}

TEST_F(NewCabinetTest, EmptyFieldsAreRefusedWithTheInformationBox)
{
    const struct {
        const char *name;
        const char *directory;
    } refused[] = {{"", ""}, {"setup1", ""}, {"", "/tmp"}};
    for (const auto &c : refused) {
        Messages messages;
        messages.setRecording(true);
        NewCabinetDialog dialog(messages, {}, false);
        dialog.nameEdit()->setText(c.name);
        dialog.directoryEdit()->setText(c.directory);
        dialog.okButton()->click();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown().first().kind, Messages::Kind::Information);
        EXPECT_EQ(messages.shown().first().text, "You must fill in all fields before you can continue");
        EXPECT_EQ(messages.shown().first().buttons, QMessageBox::Ok);
    }
}

TEST_F(NewCabinetTest, OkSetsTitlesAndSettingsExactlyAsTyped)
{
    Harness h;
    h.window->statusStrip().setPanelText(0, " Done");
    h.answerNewCab("setup1", "/some/dir/", true);
    h.action("NewCab1")->trigger();
    EXPECT_EQ(h.window->windowTitle(), "setup1 - Sarnith Pro");
    EXPECT_EQ(applicationTitle(), "setup1 - Sarnith Pro");
    // Qt's display name would be appended by the desktop to every caption
    // ("New Cabinet File — setup1 - Sarnith Pro"); it stays unset.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(h.window->cabinetSettings().packageName, "setup1");
    EXPECT_EQ(h.window->cabinetSettings().outputDirectory, "/some/dir/");
    EXPECT_TRUE(h.window->cabinetSettings().selfExtracting);
    EXPECT_TRUE(h.window->statusStrip().panelText(0).isEmpty());

    // A name of spaces is a name; the next dialog starts empty, ticked as the setting is.
    h.onDialog = [](QDialog &dialog) {
        auto &newCab = dynamic_cast<NewCabinetDialog &>(dialog);
        EXPECT_TRUE(newCab.nameEdit()->text().isEmpty());
        EXPECT_TRUE(newCab.selfExtractingBox()->isChecked());
        newCab.nameEdit()->setText("   ");
        newCab.directoryEdit()->setText("rel");
        newCab.selfExtractingBox()->setChecked(false);
        newCab.okButton()->click();
        return newCab.result();
    };
    h.window->toolButtons().at(0)->click();
    EXPECT_EQ(h.window->cabinetSettings().packageName, "   ");
    EXPECT_EQ(h.window->cabinetSettings().outputDirectory, "rel");
    EXPECT_FALSE(h.window->cabinetSettings().selfExtracting);
    EXPECT_EQ(h.window->windowTitle(), "    - Sarnith Pro");
}

TEST_F(NewCabinetTest, CompressionChoiceReachesTheSettingsAndIsRemembered)
{
    {
        Harness h;
        EXPECT_EQ(h.window->cabinetSettings().compression.text(), "mszip");
        h.onDialog = [](QDialog &dialog) {
            auto &newCab = dynamic_cast<NewCabinetDialog &>(dialog);
            newCab.nameEdit()->setText("pkg");
            newCab.directoryEdit()->setText("/out");
            newCab.compressionBox()->setCurrentIndex(newCab.compressionBox()->findText("LZX 512 KiB"));
            newCab.okButton()->click();
            return newCab.result();
        };
        h.window->newCab();
        EXPECT_EQ(h.window->cabinetSettings().compression.text(), "lzx:19");
        EXPECT_EQ(openSettings()->value("Compression").toString(), "lzx:19");
    }
    // The next run starts with it, and its dialog shows it.
    Harness h;
    EXPECT_EQ(h.window->cabinetSettings().compression.text(), "lzx:19");
    QString shown;
    h.onDialog = [&shown](QDialog &dialog) {
        shown = dynamic_cast<NewCabinetDialog &>(dialog).compressionBox()->currentText();
        return int(QDialog::Rejected);
    };
    h.window->newCab();
    EXPECT_EQ(shown, "LZX 512 KiB");
    // A stored value no version wrote falls back to MSZIP.
    openSettings()->setValue("Compression", "lzx:99");
    Harness again;
    EXPECT_EQ(again.window->cabinetSettings().compression.text(), "mszip");
}

TEST_F(NewCabinetTest, BrowseFillsTheDirectoryUnlessCancelled)
{
    Harness h;
    bool checked = false;
    h.onDialog = [&](QDialog &dialog) {
        auto &newCab = dynamic_cast<NewCabinetDialog &>(dialog);
        newCab.directoryEdit()->setText("typed");
        h.nextDirectory.clear();
        newCab.browseButton()->click();
        EXPECT_EQ(newCab.directoryEdit()->text(), "typed");
        h.nextDirectory = "/chosen/folder";
        newCab.browseButton()->click();
        EXPECT_EQ(newCab.directoryEdit()->text(), "/chosen/folder");
        checked = true;
        return int(QDialog::Rejected);
    };
    h.window->newCab();
    EXPECT_TRUE(checked);
    // Without "&OK" nothing changes.
    EXPECT_TRUE(h.window->cabinetSettings().outputDirectory.empty());
    EXPECT_EQ(h.window->windowTitle(), "Sarnith Pro");
}

TEST_F(NewCabinetTest, ExitEndsTheProgram)
{
    Harness h;
    h.onDialog = [](QDialog &dialog) {
        dynamic_cast<NewCabinetDialog &>(dialog).exitButton()->click();
        return dialog.result();
    };
    h.window->newCab();
    EXPECT_EQ(h.exits, 1);
}

TEST_F(NewCabinetTest, SettingNumbersAreDecimalOrHexadecimal)
{
    const struct {
        const char *text;
        std::optional<qlonglong> value;
    } cases[] = {{"0", 0},   {"3", 3}, {"-2", -2},  {"0x2", 2},   {"0X1f", 31},
                 {"0x", {}}, {"", {}}, {"abc", {}}, {"0x-1", {}}, {"1.5", {}}};
    for (const auto &c : cases)
        EXPECT_EQ(parseSettingNumber(c.text), c.value) << c.text;
}

TEST_F(NewCabinetTest, LearningStepMovesTheCounterAndTheDefault)
{
    // initial AIInt / AISetting (empty: absent), runs (1 = on, 0 = off), expected afterwards.
    const struct {
        const char *counter;
        const char *setting;
        std::vector<bool> runs;
        const char *counterAfter;
        const char *settingAfter;
    } cases[] = {
        {"", "", {true}, "1", ""},
        {"", "", {true, true, true}, "3", "1"},
        {"", "", {false}, "0", "0"},
        {"3", "1", {false}, "2", "1"},
        {"3", "1", {false, false, false}, "0", "0"},
        {"7", "0", {true}, "3", "1"},
        {"7", "0", {false}, "3", "1"},
        {"0x2", "0", {true}, "3", "1"},
        {"junk", "1", {true}, "1", "1"},
        {"2", "0", {true, false}, "2", "1"},
    };
    for (const auto &c : cases) {
        auto settings = openSettings();
        settings->remove("");
        if (*c.counter)
            settings->setValue("AIInt", c.counter);
        if (*c.setting)
            settings->setValue("AISetting", c.setting);
        settings.reset();
        for (bool run : c.runs)
            SelfExtractingPreference::learn(run);
        const std::string label = std::string(c.counter) + "/" + c.setting;
        EXPECT_EQ(setting("AIInt").toString(), QString::fromLatin1(c.counterAfter)) << label;
        EXPECT_EQ(setting("AISetting").toString(), QString::fromLatin1(c.settingAfter)) << label;
    }
}

TEST_F(NewCabinetTest, LearnedDefaultIsAppliedAtStart)
{
    const struct {
        const char *stored;
        bool on;
    } cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"0x1", true}, {"5", true}, {"yes", false}};
    for (const auto &c : cases) {
        openSettings()->remove("AISetting");
        if (c.stored)
            setSetting("AISetting", c.stored);
        Harness h;
        EXPECT_EQ(h.window->cabinetSettings().selfExtracting, c.on) << (c.stored ? c.stored : "absent");
        EXPECT_TRUE(h.window->cabinetSettings().packageName.empty());
        bool ticked = !c.on;
        h.onDialog = [&](QDialog &dialog) {
            ticked = dynamic_cast<NewCabinetDialog &>(dialog).selfExtractingBox()->isChecked();
            return int(QDialog::Rejected);
        };
        h.window->newCab();
        EXPECT_EQ(ticked, c.on);
    }
}

} // namespace
} // namespace sarnith::test
