// setup's four windows as the end user meets them: names, captions, title
// bars, texts, default buttons, the readme.

#include "SetupTestKit.h"

#include "setup/PinnedTexts.h"
#include "setupwindows/PassPhraseDialog.h"
#include "setupwindows/ReadmeWindow.h"
#include "setupwindows/ReadyWindow.h"
#include "setupwindows/SetupSession.h"
#include "setupwindows/TitleWindow.h"
#include "widgets/ShadowLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace sarnith::test {

using namespace sarnith::setup;
namespace {

using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

QStringList labelTexts(const QWidget &window)
{
    QStringList texts;
    for (const QLabel *label : window.findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    texts.sort();
    return texts;
}

TEST(SetupWindowsTest, FourWindowsWithTheirNamesCaptionsTitleBarsAndTexts)
{
    ScratchDir dir("windows");
    writeFile(dir / "setup.ini", "[General]\r\na1=Demo Product 2.0\r\n");
    SetupSession session(QString::fromStdString(dir.path()), QString());
    session.messages().setRecording(true);

    const TitleWindow &title = session.titleWindow();
    EXPECT_EQ(title.objectName(), "Form1");
    EXPECT_EQ(title.windowTitle(), "Secure Setup");
    EXPECT_TRUE(title.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(title.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(title.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(title.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(title.palette().color(QPalette::Window), QColor(64, 128, 128));
    const widgets::ShadowLabel &label = *title.titleLabel();
    EXPECT_EQ(label.objectName(), "RxLabel1");
    EXPECT_EQ(label.text(), "Demo Product 2.0");
    EXPECT_EQ(label.font().family(), "Arial");
    EXPECT_EQ(label.font().pixelSize(), 32);
    EXPECT_TRUE(label.font().bold());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(label.shadowColour(), QColor(Qt::white));
    const QLabel *icon = title.findChild<QLabel *>("Image1");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(37, 37));

    const struct {
        const SetupDialog &dialog;
        const char *name;
        QSize least;
        QStringList lines;
        QPushButton *defaultButton;
        QPushButton *other;
        const char *otherText;
    } dialogs[] = {
        {session.readmeWindow(),
         "Form2",
         {319, 345},
         {kReadmeLine1, kReadmeLine2},
         session.readmeWindow().nextButton(),
         session.readmeWindow().exitButton(),
         kExit},
        {session.passPhraseDialog(),
         "Form3",
         {320, 204},
         {kGateTitle, kGateMaker, kGateLine1, kGateLine2, kGateLine3, kPassPhrasePrompt},
         session.passPhraseDialog().nextButton(),
         session.passPhraseDialog().cancelButton(),
         kCancel},
        {session.readyWindow(),
         "Form4",
         {278, 99},
         {kReadyLine1, kReadyLine2},
         session.readyWindow().nextButton(),
         session.readyWindow().cancelButton(),
         kCancel},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(d.dialog.objectName(), d.name);
        EXPECT_EQ(d.dialog.windowTitle(), QString(QChar(0xA0)));
        EXPECT_EQ(d.dialog.parentWidget(), &title); // in front of the title window
        const Qt::WindowFlags flags = d.dialog.windowFlags();
        EXPECT_FALSE(flags
                     & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint
                        | Qt::WindowContextHelpButtonHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_GE(d.dialog.width(), d.least.width());
        EXPECT_GE(d.dialog.height(), d.least.height());
        EXPECT_EQ(d.dialog.minimumSize(), d.dialog.maximumSize());
        QStringList lines = d.lines;
        lines.sort();
        EXPECT_EQ(labelTexts(d.dialog), lines);
        EXPECT_EQ(d.defaultButton->text(), kNext);
        EXPECT_TRUE(d.defaultButton->isDefault());
        EXPECT_EQ(d.other->text(), d.otherText);
        EXPECT_FALSE(d.other->isDefault());
    }

    QLineEdit &field = *session.passPhraseDialog().passPhraseEdit();
    EXPECT_EQ(field.objectName(), "Edit1");
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    QTest::keyClicks(&field, QString(57, QChar('x')));
    EXPECT_EQ(field.text().size(), 56);
    const QPlainTextEdit &memo = *session.readmeWindow().memo();
    EXPECT_EQ(memo.objectName(), "Memo1");
    EXPECT_EQ(memo.palette().color(QPalette::Base), QColor(192, 192, 192));
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(memo.isReadOnly());
}

TEST(SetupWindowsTest, ReadmeIsTheFileOrTheFallbackLine)
{
    ScratchDir dir("readme");
    writeFile(dir / "readme.txt", "Line one\nLine two\n");
    writeFile(dir / "empty.txt", "");
    fs::create_directory(dir / "docs");
    writeFile(dir / "docs" / "notes.txt", "In a folder");
    writeFile(dir / "latin1.txt", "caf\xe9");
    const QString directory = QString::fromStdString(dir.path());
    const struct {
        QString name;
        QString text;
    } cases[] = {
        {"readme.txt", "Line one\nLine two\n"},
        {"empty.txt", ""},
        {"docs/notes.txt", "In a folder"},
        {QString::fromStdString(dir / "docs" / "notes.txt"), "In a folder"},
        {"latin1.txt", QString::fromLatin1("caf\xe9")},
        {"", kNoReadme},
        {"missing.txt", kNoReadme},
        {"docs", kNoReadme},
    };
    for (const auto &c : cases)
        EXPECT_EQ(loadReadme(directory, c.name), c.text) << c.name.toStdString();

    // Without setup.ini: the defaults, so no readme and the default title.
    SetupSession session(QString::fromStdString(dir / "docs"), QString());
    EXPECT_EQ(session.readmeWindow().memo()->toPlainText(), kNoReadme);
    EXPECT_EQ(session.titleWindow().titleLabel()->text(), "Secure Setup");
}

} // namespace
} // namespace sarnith::test
