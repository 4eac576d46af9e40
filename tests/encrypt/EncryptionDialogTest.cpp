#include "encrypt/EncryptionDialog.h"
#include "crypto/FileCipher.h"
#include "encrypt/BusyAnimation.h"
#include "support/FailingWrites.h"
#include "support/TestSupport.h"
#include "widgets/ContextHelp.h"
#include "widgets/Messages.h"

#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace sarnith::test {
namespace {

using namespace sarnith::encrypt;

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

const QString kPass = QStringLiteral("correct horse battery staple");
const QString kTooShort = QStringLiteral(
    "You have not entered the correct number of Characters for a valid Pass Phrase.  Please enter some more text.");

QString failure(const char *operation, const QString &path)
{
    return QStringLiteral("An error occured while trying to %1 %2.  Please check that all parameters are correct "
                          "and try again.")
        .arg(QLatin1String(operation), path);
}

std::string zeroPadded(std::string bytes)
{
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    return bytes;
}

// Bytes that do not repeat in 8-byte blocks, of a length that is no multiple of 8.
std::string sampleBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char &b : bytes) {
        state = state * 1103515245 + 12345;
        b = char(state >> 16);
    }
    return bytes;
}

QString qpath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

class EncryptionDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        messages.setRecording(true);
        dialog = std::make_unique<EncryptionDialog>(
            messages, [this](int context) { helpShown.append(context); },
            [this](QDialog &open) { return onOpenDialog ? onOpenDialog(dynamic_cast<QFileDialog &>(open)) : 0; });
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // Fills the dialog and presses Button1; waits for the run to end.
    void run(const QString &passPhrase, const QString &path, bool decrypt = false)
    {
        dialog->passPhraseEdit()->setText(passPhrase);
        (decrypt ? dialog->decryptButton() : dialog->encryptButton())->setChecked(true);
        dialog->fileNameEdit()->setText(path);
        dialog->runButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog->isRunning(); }, 60000));
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto &shown : messages.shown()) {
            EXPECT_EQ(shown.kind, widgets::Messages::Kind::Error);
            EXPECT_EQ(shown.buttons, QMessageBox::Ok);
            texts.append(shown.text);
        }
        return texts;
    }

    // What `sarnith-cli encrypt` or `decrypt` writes for `file`.
    void runCli(const char *command, const QString &passPhrase, const fs::path &file, int status = 0)
    {
        const fs::path passFile = file.parent_path() / "pass.txt";
        writeFile(passFile, passPhrase.toStdString() + "\n");
        const auto result =
            test::runCommand(std::string(SARNITH_BIN_DIR) + "/sarnith-cli " + command + " --pass-file "
                             + test::shellQuote(passFile.string()) + " " + test::shellQuote(file.string()));
        fs::remove(passFile);
        ASSERT_EQ(result.status, status) << result.output();
    }

    test::ScratchDir dir{"encrypt"};
    widgets::Messages messages;
    QList<int> helpShown;
    std::function<int(QFileDialog &)> onOpenDialog;
    std::unique_ptr<EncryptionDialog> dialog;
};

TEST_F(EncryptionDialogTest, OpensWithItsControlsTextsAndHelpPages)
{
    EXPECT_EQ(dialog->objectName(), "Form9");
    EXPECT_EQ(dialog->windowTitle(), "Encryption / Decryption");
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_GE(dialog->width(), 335);
    EXPECT_GE(dialog->height(), 314);

    const struct {
        const char *name;
        const char *text;
        int help;
    } controls[] = {
        {"Panel1", nullptr, 2},
        {"Animate1", nullptr, 2},
        {"Label6", "Pass Phrase:", 0},
        {"Label1", "Bits: 0", 0},
        {"Edit1", "", 1},
        {"Label7", "Operation:", 0},
        {"RadioButton1", "&Encrypt File", 3},
        {"RadioButton2", "&Decrypt File", 4},
        {"Label8", "FileName:", 0},
        {"Edit2", "", 5},
        {"SpeedButton1", nullptr, 0},
        {"Panel2", nullptr, 0},
        {"Button1", "&Encrypt", 6},
        {"Button2", "&Close", 7},
        {"StatusBar1", nullptr, 8},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(c.name);
        auto *control = dialog->findChild<QWidget *>(QLatin1String(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        if (c.text) {
            QString text;
            if (auto *label = qobject_cast<QLabel *>(control))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(control))
                text = button->text();
            else if (auto *edit = qobject_cast<QLineEdit *>(control))
                text = edit->text();
            EXPECT_EQ(text, QLatin1String(c.text));
        }
        EXPECT_EQ(widgets::ContextHelp::contextOf(control), c.help);
    }
    EXPECT_EQ(dialog->selectFileButton()->toolTip(), "Select File for Encryption / Decryption");
    EXPECT_EQ(dialog->passPhraseEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->passPhraseEdit()->maxLength(), 56);
    EXPECT_TRUE(dialog->encryptButton()->isChecked());
    EXPECT_FALSE(dialog->decryptButton()->isChecked());
    EXPECT_TRUE(dialog->runButton()->isDefault());
    EXPECT_EQ(dialog->statusText(), "");
    EXPECT_FALSE(dialog->animation()->isActive());
    EXPECT_EQ(dialog->animation()->frame(), 0);
}

TEST_F(EncryptionDialogTest, BitsLabelAndButtonCaptionFollowInput)
{
    const struct {
        QString text;
        const char *bits;
    } phrases[] = {
        {"", "Bits: 0"},
        {"a", "Bits: 8"},
        {QString(16, 'x'), "Bits: 128"},
        {QString(56, 'x'), "Bits: 448"},
        {"   spaces count ", "Bits: 128"},
        {QString::fromUtf8("Schlüssel für Übergröße"), "Bits: 184"},
        {QString::fromUtf8("\U0001F511") + QString(15, 'k'), "Bits: 128"}, // one character, two UTF-16 units
    };
    for (const auto &p : phrases) {
        dialog->passPhraseEdit()->setText(p.text);
        EXPECT_EQ(dialog->bitsLabel()->text(), p.bits) << p.text.toStdString();
    }
    // Typed beyond the limit, the field keeps 56 characters.
    dialog->passPhraseEdit()->clear();
    QTest::keyClicks(dialog->passPhraseEdit(), QString(60, 'y'));
    EXPECT_EQ(dialog->passPhraseEdit()->text(), QString(56, 'y'));
    EXPECT_EQ(dialog->bitsLabel()->text(), "Bits: 448");

    // The caption names the checked operation, however it was checked.
    dialog->decryptButton()->click();
    EXPECT_EQ(dialog->runButton()->text(), "&Decrypt");
    dialog->encryptButton()->click();
    EXPECT_EQ(dialog->runButton()->text(), "&Encrypt");
    dialog->encryptButton()->setFocus();
    QTest::keyClick(dialog->encryptButton(), Qt::Key_Down);
    EXPECT_TRUE(dialog->decryptButton()->isChecked());
    EXPECT_EQ(dialog->runButton()->text(), "&Decrypt");
}

TEST_F(EncryptionDialogTest, F1AndTheContextHelpButtonOpenTheControlsPage)
{
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    const struct {
        QWidget *control;
        int help;
    } focusable[] = {
        {dialog->passPhraseEdit(), 1}, {dialog->encryptButton(), 3}, {dialog->decryptButton(), 4},
        {dialog->fileNameEdit(), 5},   {dialog->runButton(), 6},     {dialog->closeButton(), 7},
    };
    for (const auto &c : focusable) {
        helpShown.clear();
        c.control->setFocus();
        QTest::keyClick(c.control, Qt::Key_F1);
        EXPECT_EQ(helpShown, QList<int>{c.help}) << c.control->objectName().toStdString();
    }

    // A click in context help mode reaches the dialog from wherever it lands.
    const struct {
        QWidget *control;
        int help;
    } clicked[] = {
        {dialog->animation(), 2}, {dialog->passPhraseEdit(), 1}, {dialog->decryptButton(), 4},
        {dialog->statusBar(), 8}, {dialog->closeButton(), 7},
    };
    for (const auto &c : clicked) {
        helpShown.clear();
        const QPoint centre = c.control->rect().center();
        QHelpEvent whatsThis(QEvent::WhatsThis, centre, c.control->mapToGlobal(centre));
        QApplication::sendEvent(c.control, &whatsThis);
        EXPECT_EQ(helpShown, QList<int>{c.help}) << c.control->objectName().toStdString();
    }
    // Labels have no page of their own.
    helpShown.clear();
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("Label7"));
    QHelpEvent onLabel(QEvent::WhatsThis, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &onLabel);
    EXPECT_TRUE(helpShown.isEmpty());
}

TEST_F(EncryptionDialogTest, OpenDialogFollowsTheOperationAndRemembersTheLastFile)
{
    const QString cabinet = qpath(dir / "pkg.cab"), encrypted = qpath(dir / "pkg.ecf");
    writeFile(dir / "pkg.cab", "cab");
    writeFile(dir / "pkg.ecf", "ecf");

    QStringList titles, filters, suffixes, preselected;
    QString choose;
    onOpenDialog = [&](QFileDialog &open) {
        EXPECT_EQ(open.objectName(), "OpenDialog1");
        titles.append(open.windowTitle());
        filters.append(open.nameFilters().join(';'));
        suffixes.append(open.defaultSuffix());
        preselected.append(open.selectedFiles().value(0));
        if (choose.isEmpty())
            return int(QDialog::Rejected);
        open.selectFile(choose);
        return int(QDialog::Accepted);
    };

    dialog->fileNameEdit()->setText("typed");
    dialog->selectFileButton()->click(); // cancelled: the field keeps its text
    EXPECT_EQ(dialog->fileNameEdit()->text(), "typed");
    choose = cabinet;
    dialog->selectFileButton()->click();
    EXPECT_EQ(dialog->fileNameEdit()->text(), cabinet);

    dialog->decryptButton()->click();
    choose.clear();
    dialog->selectFileButton()->click();
    EXPECT_EQ(dialog->fileNameEdit()->text(), cabinet);
    choose = encrypted;
    dialog->selectFileButton()->click();
    EXPECT_EQ(dialog->fileNameEdit()->text(), encrypted);

    EXPECT_EQ(titles, QStringList({"Select File To Encrypt", "Select File To Encrypt", "Select File To Decrypt",
                                   "Select File To Decrypt"}));
    EXPECT_EQ(filters, QStringList({"Cabinet File (*.cab)", "Cabinet File (*.cab)", "Encrypted Cabinet File (*.ecf)",
                                    "Encrypted Cabinet File (*.ecf)"}));
    EXPECT_EQ(suffixes, QStringList({"cab", "cab", "ecf", "ecf"}));
    // From the second opening on, the file chosen last is chosen again.
    EXPECT_EQ(preselected.mid(2), QStringList({cabinet, cabinet}));
}

TEST_F(EncryptionDialogTest, ShortPassPhraseIsRefusedAndNothingIsWritten)
{
    writeFile(dir / "pkg.cab", sampleBytes(100));
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    for (const QString &phrase : {QString(15, 'a'), QString(), QString::fromUtf8("ääääääääääääääß")}) {
        messages.clearShown();
        dialog->runButton()->setFocus();
        run(phrase, qpath(dir / "pkg.cab"));
        EXPECT_EQ(messageTexts(), QStringList{kTooShort}) << phrase.toStdString();
        EXPECT_EQ(dialog->focusWidget(), dialog->passPhraseEdit());
        EXPECT_EQ(dialog->statusText(), "");
        EXPECT_FALSE(fs::exists(dir / "pkg.ecf"));
    }
    messages.clearShown();
    run(QString(16, 'a'), qpath(dir / "pkg.cab"));
    EXPECT_EQ(messageTexts(), QStringList());
    EXPECT_EQ(dialog->statusText(), "Encryption Complete!");
    EXPECT_TRUE(fs::exists(dir / "pkg.ecf"));
}

TEST_F(EncryptionDialogTest, EncryptThenDecryptGivesTheCabinetBackWithItsPadding)
{
    writeFile(dir / "readme.txt", "Read me first.\n");
    writeFile(dir / "data.bin", sampleBytes(70001));
    const auto made = test::runCommand(std::string(SARNITH_BIN_DIR) + "/sarnith-cli compress --name pkg --dir "
                                           + test::shellQuote(dir.path().string()) + " readme.txt data.bin",
                                       dir.path());
    ASSERT_EQ(made.status, 0) << made.output();
    const std::string cabinet = readFile(dir / "pkg.cab");
    ASSERT_NE(cabinet.size() % 8, 0u) << "pick other contents: the padding must show";

    run(kPass, qpath(dir / "pkg.cab"));
    EXPECT_EQ(messageTexts(), QStringList());
    EXPECT_EQ(dialog->statusText(), "Encryption Complete!");
    EXPECT_FALSE(dialog->animation()->isActive());
    EXPECT_EQ(fs::file_size(dir / "pkg.ecf"), zeroPadded(cabinet).size());
    EXPECT_EQ(readFile(dir / "pkg.cab"), cabinet);

    // Decrypting replaces a file of the output's name.
    writeFile(dir / "pkg.cab", "stale");
    run(kPass, qpath(dir / "pkg.ecf"), true);
    EXPECT_EQ(messageTexts(), QStringList());
    EXPECT_EQ(dialog->statusText(), "Decryption Complete!");
    EXPECT_EQ(readFile(dir / "pkg.cab"), zeroPadded(cabinet));
    // The fields stay as they were, ready for another run.
    EXPECT_EQ(dialog->passPhraseEdit()->text(), kPass);
    EXPECT_TRUE(dialog->decryptButton()->isChecked());
    EXPECT_EQ(dialog->fileNameEdit()->text(), qpath(dir / "pkg.ecf"));

    fs::create_directory(dir / "out");
    const auto listed = test::runCommand("cabextract -q -d out pkg.cab", dir.path());
    EXPECT_EQ(listed.status, 0) << listed.output();
    EXPECT_EQ(readFile(dir / "out" / "readme.txt"), "Read me first.\n");
    EXPECT_EQ(readFile(dir / "out" / "data.bin"), sampleBytes(70001));
}

TEST_F(EncryptionDialogTest, WritesWhatTheCommandLineWritesByteForByte)
{
    const struct {
        const char *label;
        QString passPhrase;
        bool decrypt;
        const char *input;  // the file chosen
        const char *output; // what the run writes
        bool warns;         // an .ecf that gives no cabinet: kept, with a warning
    } cases[] = {
        {"ascii", kPass, false, "pkg.cab", "pkg.ecf", false},
        {"non-ascii", QString::fromUtf8("Schlüssel für Übergröße"), false, "pkg.cab", "pkg.ecf", false},
        {"no extension", kPass, false, "pkg", "pkg.ecf", false},
        {"decrypt", QString::fromUtf8("Schlüssel für Übergröße"), true, "pkg.ecf", "pkg.cab", true},
        {"in place", kPass, false, "pkg.ecf", "pkg.ecf", false},
        {"in place decrypt", kPass, true, "pkg.cab", "pkg.cab", false},
    };
    const std::string content = sampleBytes(10005);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path ours = dir / c.label / "dialog", theirs = dir / c.label / "cli";
        fs::create_directories(ours);
        fs::create_directories(theirs);
        writeFile(ours / c.input, content);
        writeFile(theirs / c.input, content);

        messages.clearShown();
        run(c.passPhrase, qpath(ours / c.input), c.decrypt);
        if (c.warns) {
            ASSERT_EQ(messages.shown().size(), 1);
            EXPECT_EQ(messages.shown().at(0).kind, widgets::Messages::Kind::Warning);
        } else {
            EXPECT_EQ(messageTexts(), QStringList());
        }
        runCli(c.decrypt ? "decrypt" : "encrypt", c.passPhrase, theirs / c.input, c.warns ? 1 : 0);

        const std::string written = readFile(ours / c.output);
        EXPECT_EQ(written.size(), zeroPadded(content).size());
        EXPECT_NE(written.substr(0, 8), content.substr(0, 8));
        EXPECT_TRUE(written == readFile(theirs / c.output));
    }
}

TEST_F(EncryptionDialogTest, FailuresGiveTheMessageAndStatusUntilTheNextGoodRun)
{
    // Read-only inputs, which root cannot open for writing either, and an
    // output that links into a read-only mount, which is replaced.
    const fs::path readOnly = dir / "ro";
    test::ReadOnlyMount mount(readOnly, [&] {
        for (const char *name : {"pkg.cab", "pkg.ecf", "linked.ecf"})
            writeFile(readOnly / name, sampleBytes(300));
    });
    if (!mount.ok())
        GTEST_SKIP() << "mounting is not permitted here";
    writeFile(dir / "linked.cab", sampleBytes(300));
    fs::create_symlink(readOnly / "linked.ecf", dir / "linked.ecf");
    writeFile(dir / "folder.cab", sampleBytes(300));
    fs::create_directory(dir / "folder.ecf");
    writeFile(dir / "good.cab", sampleBytes(300));
    // 33 characters, 66 bytes: one byte more than the cipher takes as a key.
    const QString overlong = QString(33, QChar(0xE9));

    const struct {
        const char *label;
        QString passPhrase;
        bool decrypt;
        QString path;
        const char *operation, *status;
        fs::path mustNotExist;
    } cases[] = {
        {"missing input", kPass, false, qpath(dir / "missing.cab"), "Encrypt", "Error during encryption",
         dir / "missing.ecf"},
        {"missing input, decrypting", kPass, true, qpath(dir / "missing.ecf"), "Decrypt", "Error during Decryption",
         dir / "missing.cab"},
        {"empty file name", kPass, false, "", "Encrypt", "Error during encryption", fs::current_path() / ".ecf"},
        {"read-only input", kPass, false, qpath(readOnly / "pkg.cab"), "Encrypt", "Error during encryption", {}},
        {"read-only input and output, decrypting",
         kPass,
         true,
         qpath(readOnly / "pkg.ecf"),
         "Decrypt",
         "Error during Decryption",
         {}},
        {"output is a folder", kPass, false, qpath(dir / "folder.cab"), "Encrypt", "Error during encryption", {}},
        {"key over the byte limit", overlong, false, qpath(dir / "good.cab"), "Encrypt", "Error during encryption",
         dir / "good.ecf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        messages.clearShown();
        run(c.passPhrase, c.path, c.decrypt);
        EXPECT_EQ(messageTexts(), QStringList{failure(c.operation, c.path)});
        EXPECT_EQ(dialog->statusText(), c.status);
        EXPECT_FALSE(dialog->animation()->isActive());
        EXPECT_TRUE(dialog->runButton()->isEnabled());
        if (!c.mustNotExist.empty()) {
            EXPECT_FALSE(fs::exists(c.mustNotExist));
        }

        messages.clearShown();
        run(kPass, qpath(dir / "good.cab"));
        EXPECT_EQ(messageTexts(), QStringList());
        EXPECT_EQ(dialog->statusText(), "Encryption Complete!");
        fs::remove(dir / "good.ecf");
    }
    // An output that is a link into the read-only mount is replaced by the
    // run's own file, never written through: the run succeeds.
    messages.clearShown();
    run(kPass, qpath(dir / "linked.cab"));
    EXPECT_EQ(messageTexts(), QStringList());
    EXPECT_EQ(dialog->statusText(), "Encryption Complete!");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "linked.ecf")));
    for (const char *name : {"pkg.cab", "pkg.ecf", "linked.ecf"})
        EXPECT_EQ(readFile(readOnly / name), sampleBytes(300)) << name;
    EXPECT_TRUE(fs::is_directory(dir / "folder.ecf"));
}

// Decrypting never destroys a cabinet: a plain one chosen for decryption, or
// an existing one that a wrong pass phrase would replace, stays byte for byte
// as it was; the run fails with the decryption message and its reason.
TEST_F(EncryptionDialogTest, DecryptionNeverDestroysACabinet)
{
    writeFile(dir / "data.bin", sampleBytes(20001));
    const auto made = test::runCommand(std::string(SARNITH_BIN_DIR) + "/sarnith-cli compress -q --name pkg --dir "
                                           + test::shellQuote(dir.path().string()) + " data.bin",
                                       dir.path());
    ASSERT_EQ(made.status, 0) << made.output();
    const std::string cabinet = readFile(dir / "pkg.cab");
    run(kPass, qpath(dir / "pkg.cab"));
    ASSERT_EQ(dialog->statusText(), "Encryption Complete!");
    const std::string encrypted = readFile(dir / "pkg.ecf");
    const std::string cut = cabinet.substr(0, cabinet.size() - 1);

    const struct {
        const char *label;
        QString passPhrase;
        fs::path input;
        std::string kept; // pkg.cab before the run
        const char *reason;
    } cases[] = {
        {"a plain cabinet", kPass, dir / "pkg.cab", cabinet, "is already a cabinet; it is not encrypted"},
        {"a cabinet cut short", kPass, dir / "pkg.cab", cut, "is already a cabinet; it is not encrypted"},
        {"a wrong pass phrase over a cabinet", QStringLiteral("not the pass phrase it was sealed with"),
         dir / "pkg.ecf", cabinet, "does not decrypt to a cabinet under this pass phrase"},
        {"a wrong pass phrase over a cabinet cut short", QStringLiteral("not the pass phrase it was sealed with"),
         dir / "pkg.ecf", cut, "does not decrypt to a cabinet under this pass phrase"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir / "pkg.cab", c.kept);
        messages.clearShown();
        run(c.passPhrase, qpath(c.input), true);
        EXPECT_EQ(messageTexts(), QStringList{failure("Decrypt", qpath(c.input))});
        EXPECT_EQ(dialog->statusText(), "Error during Decryption");
        const auto *status = dialog->findChild<QLabel *>(QStringLiteral("StatusPanel0"));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->toolTip().contains(QLatin1String(c.reason))) << status->toolTip().toStdString();
        EXPECT_EQ(readFile(dir / "pkg.cab"), c.kept);
        EXPECT_EQ(readFile(dir / "pkg.ecf"), encrypted);
    }
    writeFile(dir / "pkg.cab", cabinet);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
        << "data.bin, pkg.cab and pkg.ecf, and no temporary file";

    // The right pass phrase still replaces the cabinet.
    messages.clearShown();
    run(kPass, qpath(dir / "pkg.ecf"), true);
    EXPECT_EQ(messageTexts(), QStringList());
    EXPECT_EQ(dialog->statusText(), "Decryption Complete!");
    EXPECT_EQ(readFile(dir / "pkg.cab"), zeroPadded(cabinet));
}

// A decryption of an .ecf whose result does not read as a cabinet keeps the
// file (any file may be encrypted) but says so in a warning box, instead of a
// bare "Decryption Complete!"; the right pass phrase, or a file not named
// .ecf, finishes without one.
TEST_F(EncryptionDialogTest, DecryptionThatGivesNoCabinetWarns)
{
    writeFile(dir / "data.bin", sampleBytes(20001));
    const auto made = test::runCommand(std::string(SARNITH_BIN_DIR) + "/sarnith-cli compress -q --name pkg --dir "
                                           + test::shellQuote(dir.path().string()) + " data.bin",
                                       dir.path());
    ASSERT_EQ(made.status, 0) << made.output();
    run(kPass, qpath(dir / "pkg.cab"));
    ASSERT_EQ(dialog->statusText(), "Encryption Complete!");
    fs::copy_file(dir / "pkg.ecf", dir / "pkg.enc");

    const QString wrong = QStringLiteral("not the pass phrase it was sealed with");
    const struct {
        const char *label;
        QString passPhrase;
        const char *input;
        const char *output;
        bool warns;
    } cases[] = {
        {"a wrong pass phrase", wrong, "pkg.ecf", "pkg.cab", true},
        {"the right pass phrase", kPass, "pkg.ecf", "pkg.cab", false},
        {"a wrong pass phrase, not named .ecf", wrong, "pkg.enc", "pkg.cab", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir / c.output);
        messages.clearShown();
        run(c.passPhrase, qpath(dir / c.input), true);
        EXPECT_EQ(dialog->statusText(), "Decryption Complete!");
        EXPECT_TRUE(fs::exists(dir / c.output)) << "the result is kept";
        const auto shown = messages.shown();
        ASSERT_EQ(shown.size(), c.warns ? 1 : 0);
        if (c.warns) {
            EXPECT_EQ(shown.front().kind, widgets::Messages::Kind::Warning);
            EXPECT_EQ(shown.front().buttons, QMessageBox::Ok);
            EXPECT_TRUE(shown.front().text.startsWith(qpath(dir / c.output) + " does not read as a cabinet"))
                << shown.front().text.toStdString();
            EXPECT_TRUE(shown.front().text.contains("The file is kept")) << shown.front().text.toStdString();
        }
    }
}

// The cipher runs on a thread of its own: while it works the dialog repaints,
// plays its animation, refuses input and cannot be closed. The run is held at
// a gate so that it lasts exactly as long as the test needs.
TEST_F(EncryptionDialogTest, StaysResponsiveDuringALongRun)
{
    const std::string content = sampleBytes(3 * 1024 * 1024 + 5);
    writeFile(dir / "big.cab", content);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    dialog->worker().setRun([opened](CipherWorker::Operation operation, const std::string &input,
                                     const std::string &output, std::string_view passPhrase) {
        // Bounded, so that a run on the calling thread fails the test instead of hanging it.
        opened.wait_for(std::chrono::seconds(30));
        return CipherWorker::runFileCipher(operation, input, output, passPhrase);
    });

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } painted;
    dialog->animation()->installEventFilter(&painted);

    dialog->passPhraseEdit()->setText(kPass);
    dialog->fileNameEdit()->setText(qpath(dir / "big.cab"));
    dialog->runButton()->setFocus();
    dialog->runButton()->click();
    ASSERT_TRUE(dialog->isRunning());
    EXPECT_EQ(dialog->statusText(), "Encrypting big.cab");
    EXPECT_TRUE(dialog->animation()->isActive());
    for (QWidget *input : std::initializer_list<QWidget *>{
             dialog->passPhraseEdit(), dialog->encryptButton(), dialog->decryptButton(), dialog->fileNameEdit(),
             dialog->selectFileButton(), dialog->runButton(), dialog->closeButton()})
        EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString();

    // Events are handled: the animation moves on and is painted, and every
    // way of closing is refused.
    const int paintsBefore = painted.paints;
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->animation()->frame() >= 2; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted.paints > paintsBefore; }));
    EXPECT_FALSE(dialog->close());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    dialog->reject();
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isRunning());
    EXPECT_TRUE(messages.shown().isEmpty());

    gate.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isRunning(); }, 60000));
    EXPECT_EQ(dialog->statusText(), "Encryption Complete!");
    EXPECT_FALSE(dialog->animation()->isActive());
    EXPECT_EQ(dialog->animation()->frame(), 0);
    EXPECT_TRUE(dialog->runButton()->isEnabled());
    EXPECT_TRUE(dialog->closeButton()->isEnabled());
    EXPECT_EQ(dialog->focusWidget(), dialog->runButton());
    EXPECT_EQ(fs::file_size(dir / "big.ecf"), zeroPadded(content).size());
    EXPECT_TRUE(dialog->close());
}

// Closing the program with a run under way waits for the run instead of
// pulling the file out from under it.
TEST_F(EncryptionDialogTest, DestroyedDuringARunWaitsForIt)
{
    writeFile(dir / "pkg.cab", sampleBytes(100000));
    std::promise<void> started;
    dialog->worker().setRun([&started](CipherWorker::Operation operation, const std::string &input,
                                       const std::string &output, std::string_view passPhrase) {
        started.set_value();
        return CipherWorker::runFileCipher(operation, input, output, passPhrase);
    });
    dialog->passPhraseEdit()->setText(kPass);
    dialog->fileNameEdit()->setText(qpath(dir / "pkg.cab"));
    dialog->runButton()->click();
    started.get_future().wait();
    dialog.reset();
    EXPECT_EQ(fs::file_size(dir / "pkg.ecf"), zeroPadded(sampleBytes(100000)).size());
}

} // namespace
} // namespace sarnith::test
