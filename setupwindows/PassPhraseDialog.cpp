#include "setupwindows/PassPhraseDialog.h"

#include "crypto/PassPhrase.h"
#include "package/Unlock.h"
#include "platform/SecureZero.h"
#include "setup/SetupTexts.h"
#include "setupwindows/SetupIcon.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace sarnith::setup {

namespace {

// The field's text as the key's bytes, wiped by its destructor.
struct PassPhraseBytes {
    std::string bytes;
    explicit PassPhraseBytes(const QString &text)
    {
        QByteArray utf8 = text.toUtf8();
        bytes.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        platform::secureZero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    }
    ~PassPhraseBytes() { platform::secureZero(bytes); }
};

} // namespace

PassPhraseDialog::PassPhraseDialog(package::PackageGate &gate, widgets::Messages &messages, QWidget *titleWindow)
    : SetupDialog(titleWindow, "Form3"), FGate(gate), FMessages(messages), FEdit(new QLineEdit(this)),
      FNext(new QPushButton(kNext, this)), FCancel(new QPushButton(kCancel, this)), FStatus(new QLabel(this))
{
    FEdit->setObjectName("Edit1");
    FEdit->setMaxLength(static_cast<int>(crypto::kMaxPassPhraseCharacters));
    FEdit->setEchoMode(QLineEdit::Password);
    QGridLayout *titleLines = header(padlockPixmap(32, devicePixelRatioF()), {kGateTitle, kGateMaker});
    QLabel *title = qobject_cast<QLabel *>(titleLines->itemAtPosition(0, 1)->widget());
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto *prompt = new QLabel(kPassPhrasePrompt, this);
    prompt->setBuddy(FEdit);
    auto *field = new QHBoxLayout;
    field->addWidget(prompt);
    field->addWidget(FEdit, 1);

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName("StatusBar1");
    statusBar->setSizeGripEnabled(false);
    FStatus->setMinimumWidth(50);
    statusBar->addWidget(FStatus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(11, 11, 11, 4);
    body->addLayout(titleLines);
    body->addSpacing(6);
    body->addWidget(new QLabel(kGateLine1, this));
    body->addWidget(new QLabel(kGateLine2, this));
    body->addWidget(new QLabel(kGateLine3, this));
    body->addSpacing(6);
    body->addLayout(field);
    body->addStretch();
    body->addLayout(buttonRow(FNext, FCancel));
    column->addLayout(body, 1);
    column->addWidget(statusBar);
    fixClientSize(QSize(320, 204));

    connect(FNext, &QPushButton::clicked, this, &PassPhraseDialog::next);
    connect(FCancel, &QPushButton::clicked, this, [this] {
        done(QDialog::Rejected);
        emit terminateRequested();
    });
}

QString PassPhraseDialog::statusText() const
{
    return FStatus->text();
}

void PassPhraseDialog::setStatus(const char *text)
{
    FStatus->setText(text);
    // Only the painting: a second click must not start the handler again.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PassPhraseDialog::next()
{
    PassPhraseBytes key(FEdit->text());
    const crypto::PassPhraseProblem problem = crypto::checkPassPhrase(key.bytes);
    if (problem != crypto::PassPhraseProblem::None) {
        FMessages.error(QString::fromStdString(crypto::passPhraseProblemText(problem)), QMessageBox::Ok, this);
        FEdit->setFocus();
        return;
    }

    setStatus(kWorking);
    try {
        if (!FGate.unlockSetupScript(key.bytes)) {
            FMessages.error(kWrongPassPhrase, QMessageBox::Ok, this);
            done(QDialog::Rejected);
            emit terminateRequested();
            return;
        }
    } catch (const package::UnlockError &) {
        FMessages.error(kScriptDecryptionError, QMessageBox::Ok, this);
        setStatus(kStatusError);
        return;
    }

    try {
        FGate.unlockCabinet(key.bytes);
    } catch (const package::UnlockError &) {
        FMessages.error(kCabinetDecryptionError, QMessageBox::Ok, this);
        setStatus(kStatusError);
        FMessages.error(kWrongPassPhrase, QMessageBox::Ok, this);
        done(QDialog::Rejected);
        emit terminateRequested();
        return;
    }
    setStatus(kDone);
    FMessages.information(kMatched, this);
    // The pass phrase has done its work: it does not stay in the field.
    FEdit->clear();
    hide();
    emit matched();
}

} // namespace sarnith::setup
