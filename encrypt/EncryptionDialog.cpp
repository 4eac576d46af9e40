#include "encrypt/EncryptionDialog.h"

#include "crypto/FileCipher.h"
#include "crypto/PassPhrase.h"
#include "encrypt/BusyAnimation.h"
#include "platform/File.h"
#include "platform/SecureZero.h"
#include "widgets/BrowseButton.h"
#include "widgets/ContextHelp.h"
#include "widgets/Messages.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sarnith::encrypt {

namespace {

QLabel *makeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Characters as the user sees them: a pair of surrogates is one.
int characterCount(const QString &text)
{
    return int(std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isLowSurrogate(); }));
}

std::string localPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

EncryptionDialog::EncryptionDialog(widgets::Messages &messages, HelpViewer showHelp, DialogRunner execDialog,
                                   QWidget *parent)
    : widgets::CentredDialog(parent, widgets::TitleBarButtons::CloseAndHelp), FMessages(messages),
      FExecDialog(std::move(execDialog)), FHelp(new widgets::ContextHelp(this, std::move(showHelp)))
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Encryption / Decryption"));
    setModal(true);

    // Made in the order the focus moves through them.
    Panels panels;
    panels.animation = makeAnimationPanel();
    const Labels labels = makeInputs();
    panels.buttons = makeButtonPanel();
    makeStatusBar();
    layOut(labels, panels);
    FInputs = {FPassPhrase, FEncrypt, FDecrypt, FFileName, FSelectFile, FRun, FClose};
    connectControls();
}

QFrame *EncryptionDialog::makeAnimationPanel()
{
    auto *animationPanel = new QFrame(this);
    animationPanel->setObjectName(QStringLiteral("Panel1"));
    animationPanel->setFrameShape(QFrame::NoFrame);
    FAnimation = new BusyAnimation(animationPanel);
    auto *animationLayout = new QHBoxLayout(animationPanel);
    animationLayout->setContentsMargins(0, 0, 0, 0);
    animationLayout->addWidget(FAnimation, 0, Qt::AlignCenter);
    FHelp->add(animationPanel, 2);
    return animationPanel;
}

EncryptionDialog::Labels EncryptionDialog::makeInputs()
{
    Labels labels;
    FPassPhrase = new QLineEdit(this);
    FPassPhrase->setObjectName(QStringLiteral("Edit1"));
    FPassPhrase->setMaxLength(int(crypto::kMaxPassPhraseCharacters));
    FPassPhrase->setEchoMode(QLineEdit::Password);
    FHelp->add(FPassPhrase, 1);
    labels.passPhrase = makeLabel(QStringLiteral("Label6"), QStringLiteral("Pass Phrase:"), this);
    labels.passPhrase->setBuddy(FPassPhrase);
    FBits = makeLabel(QStringLiteral("Label1"), QStringLiteral("Bits: 0"), this);
    FBits->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    labels.operation = makeLabel(QStringLiteral("Label7"), QStringLiteral("Operation:"), this);
    FEncrypt = new QRadioButton(QStringLiteral("&Encrypt File"), this);
    FEncrypt->setObjectName(QStringLiteral("RadioButton1"));
    FEncrypt->setChecked(true);
    FHelp->add(FEncrypt, 3);
    FDecrypt = new QRadioButton(QStringLiteral("&Decrypt File"), this);
    FDecrypt->setObjectName(QStringLiteral("RadioButton2"));
    FHelp->add(FDecrypt, 4);

    FFileName = new QLineEdit(this);
    FFileName->setObjectName(QStringLiteral("Edit2"));
    FHelp->add(FFileName, 5);
    labels.fileName = makeLabel(QStringLiteral("Label8"), QStringLiteral("FileName:"), this);
    labels.fileName->setBuddy(FFileName);
    const QString selectFile = QStringLiteral("Select File for Encryption / Decryption");
    FSelectFile = widgets::makeBrowseButton(
        FFileName,
        {QStringLiteral("SpeedButton1"), QIcon(QStringLiteral(":/encrypt/icons/open.svg")), selectFile, selectFile});
    return labels;
}

QFrame *EncryptionDialog::makeButtonPanel()
{
    auto *buttonPanel = new QFrame(this);
    buttonPanel->setObjectName(QStringLiteral("Panel2"));
    buttonPanel->setFrameShape(QFrame::NoFrame);
    FRun = new QPushButton(QStringLiteral("&Encrypt"), buttonPanel);
    FRun->setObjectName(QStringLiteral("Button1"));
    FRun->setDefault(true);
    FHelp->add(FRun, 6);
    FClose = new QPushButton(QStringLiteral("&Close"), buttonPanel);
    FClose->setObjectName(QStringLiteral("Button2"));
    FClose->setAutoDefault(false);
    FHelp->add(FClose, 7);
    auto *buttonLayout = new QHBoxLayout(buttonPanel);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(FRun);
    buttonLayout->addWidget(FClose);
    buttonLayout->addStretch(1);
    return buttonPanel;
}

void EncryptionDialog::makeStatusBar()
{
    FStatusBar = new QStatusBar(this);
    FStatusBar->setObjectName(QStringLiteral("StatusBar1"));
    FStatusBar->setSizeGripEnabled(false);
    // One sunken panel across the whole bar.
    FStatus = new QLabel(FStatusBar);
    FStatus->setObjectName(QStringLiteral("StatusPanel0"));
    FStatus->setTextFormat(Qt::PlainText); // it shows file names
    FStatus->setFrameShape(QFrame::Panel);
    FStatus->setFrameShadow(QFrame::Sunken);
    FStatus->setContentsMargins(2, 0, 2, 0);
    // A long file name is cut off at the panel's edge instead of widening the dialog.
    FStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FStatus->setMinimumWidth(0);
    FStatusBar->addWidget(FStatus, 1);
    FHelp->add(FStatusBar, 8);
}

void EncryptionDialog::layOut(const Labels &labels, const Panels &panels)
{
    auto *passPhraseRow = new QHBoxLayout;
    passPhraseRow->addWidget(labels.passPhrase);
    passPhraseRow->addStretch(1);
    passPhraseRow->addWidget(FBits);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(10, 6, 10, 8);
    content->setSpacing(2);
    content->addWidget(panels.animation);
    content->addSpacing(4);
    content->addLayout(passPhraseRow);
    content->addWidget(FPassPhrase);
    content->addSpacing(8);
    content->addWidget(labels.operation);
    content->addWidget(FEncrypt);
    content->addWidget(FDecrypt);
    content->addSpacing(8);
    content->addWidget(labels.fileName);
    content->addLayout(widgets::makeBrowseRow(FFileName, FSelectFile));
    content->addStretch(1);
    content->addSpacing(8);
    content->addWidget(panels.buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(content, 1);
    layout->addWidget(FStatusBar);

    // 335 x 314 at the standard font; larger fonts get the room they need.
    const QSize needed = layout->sizeHint();
    setFixedSize(std::max(335, needed.width()), std::max(314, needed.height()));
}

void EncryptionDialog::connectControls()
{
    connect(FPassPhrase, &QLineEdit::textChanged, this, &EncryptionDialog::passPhraseChanged);
    // The caption names the checked operation, however it came to be checked.
    connect(FDecrypt, &QRadioButton::toggled, this, [this](bool decrypting) {
        FRun->setText(decrypting ? QStringLiteral("&Decrypt") : QStringLiteral("&Encrypt"));
    });
    connect(FSelectFile, &QToolButton::clicked, this, &EncryptionDialog::selectFileClicked);
    connect(FRun, &QPushButton::clicked, this, &EncryptionDialog::runClicked);
    connect(FClose, &QPushButton::clicked, this, &EncryptionDialog::reject);
    connect(&FWorker, &CipherWorker::finished, this, &EncryptionDialog::runFinished);
}

EncryptionDialog::~EncryptionDialog() = default;

QString EncryptionDialog::statusText() const
{
    return FStatus->text();
}

bool EncryptionDialog::encrypting() const
{
    return FEncrypt->isChecked();
}

void EncryptionDialog::setStatusText(const QString &text)
{
    FStatus->setText(text);
    FStatus->setToolTip(QString());
}

void EncryptionDialog::passPhraseChanged()
{
    FBits->setText(QStringLiteral("Bits: %1").arg(8 * characterCount(FPassPhrase->text())));
}

void EncryptionDialog::selectFileClicked()
{
    if (!FOpenDialog) {
        FOpenDialog = std::make_unique<QFileDialog>(this);
        FOpenDialog->setObjectName(QStringLiteral("OpenDialog1"));
        FOpenDialog->setFileMode(QFileDialog::ExistingFile);
        FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
        FOpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    }
    if (encrypting()) {
        FOpenDialog->setNameFilter(QStringLiteral("Cabinet File (*.cab)"));
        FOpenDialog->setDefaultSuffix(QStringLiteral("cab"));
        FOpenDialog->setWindowTitle(QStringLiteral("Select File To Encrypt"));
    } else {
        FOpenDialog->setNameFilter(QStringLiteral("Encrypted Cabinet File (*.ecf)"));
        FOpenDialog->setDefaultSuffix(QStringLiteral("ecf"));
        FOpenDialog->setWindowTitle(QStringLiteral("Select File To Decrypt"));
    }
    if (FExecDialog(*FOpenDialog) != QDialog::Accepted)
        return;
    const QString chosen = FOpenDialog->selectedFiles().value(0);
    if (chosen.isEmpty())
        return;
    FFileName->setText(chosen);
    FOpenDialog->selectFile(chosen);
}

void EncryptionDialog::runClicked()
{
    if (isRunning())
        return;
    QByteArray key = FPassPhrase->text().toUtf8();
    std::string passPhrase(key.constData(), std::size_t(key.size()));
    platform::secureZero(key.data(), std::size_t(key.size()));
    // Only the length is checked here; a key the cipher cannot take (too
    // many bytes) fails the run as any refused key does.
    if (crypto::checkPassPhrase(passPhrase) == crypto::PassPhraseProblem::TooShort) {
        platform::secureZero(passPhrase);
        FMessages.error(QString::fromStdString(crypto::passPhraseProblemText(crypto::PassPhraseProblem::TooShort)),
                        QMessageBox::Ok, this);
        FPassPhrase->setFocus();
        return;
    }

    FRunEncrypting = encrypting();
    FRunPath = FFileName->text();
    const std::string input = localPath(FRunPath);
    const QString name = QFile::decodeName(QByteArray::fromStdString(platform::fileNamePart(input)));
    setRunning(true);
    setStatusText((FRunEncrypting ? QStringLiteral("Encrypting ") : QStringLiteral("Decrypting ")) + name);
    FWorker.start(FRunEncrypting ? CipherWorker::Operation::Encrypt : CipherWorker::Operation::Decrypt, input,
                  FRunEncrypting ? crypto::encryptedPath(input) : crypto::decryptedPath(input), std::move(passPhrase));
}

void EncryptionDialog::runFinished(bool succeeded, const QString &reason, const QString &warning)
{
    setRunning(false);
    if (succeeded) {
        setStatusText(FRunEncrypting ? QStringLiteral("Encryption Complete!") : QStringLiteral("Decryption Complete!"));
        // A kept result that is most likely not what the author wanted: said
        // in the same breath, not left to a bare "Complete!".
        FStatus->setToolTip(warning);
        if (!warning.isEmpty())
            FMessages.warning(warning, this);
        return;
    }
    FMessages.error(QStringLiteral("An error occured while trying to %1 %2.  Please check that all parameters are "
                                   "correct and try again.")
                        .arg(FRunEncrypting ? QStringLiteral("Encrypt") : QStringLiteral("Decrypt"), FRunPath),
                    QMessageBox::Ok, this);
    setStatusText(FRunEncrypting ? QStringLiteral("Error during encryption")
                                 : QStringLiteral("Error during Decryption"));
    // The system's reason, for whoever wants to know more than the message says.
    FStatus->setToolTip(reason);
}

void EncryptionDialog::setRunning(bool running)
{
    if (running) {
        FFocusBeforeRun = focusWidget();
        FAnimation->start();
        setCursor(Qt::BusyCursor);
    } else {
        FAnimation->stop();
        unsetCursor();
    }
    for (QWidget *input : FInputs)
        input->setEnabled(!running);
    if (!running && FFocusBeforeRun)
        FFocusBeforeRun->setFocus();
}

void EncryptionDialog::reject()
{
    if (!isRunning())
        widgets::CentredDialog::reject();
}

void EncryptionDialog::closeEvent(QCloseEvent *event)
{
    if (isRunning())
        event->ignore();
    else
        widgets::CentredDialog::closeEvent(event);
}

} // namespace sarnith::encrypt
