#pragma once

#include "encrypt/CipherWorker.h"
#include "widgets/CentredDialog.h"

#include <QPointer>

#include <functional>
#include <memory>

class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolButton;

namespace sarnith::widgets {
class ContextHelp;
class Messages;
} // namespace sarnith::widgets

namespace sarnith::encrypt {

class BusyAnimation;

// "Encryption / Decryption": encrypts a file (normally the cabinet) into
// <name>.ecf under a pass phrase, or decrypts one back into <name>.cab. The
// cipher runs on a thread of its own; meanwhile the dialog takes no input and
// cannot be closed, and its animation plays.
class EncryptionDialog : public widgets::CentredDialog {
    Q_OBJECT
public:
    using HelpViewer = std::function<void(int context)>;
    using DialogRunner = std::function<int(QDialog &dialog)>;

    // `showHelp` opens the help page of a context number; `execDialog` shows
    // the open dialog modally.
    EncryptionDialog(widgets::Messages &messages, HelpViewer showHelp, DialogRunner execDialog,
                     QWidget *parent = nullptr);
    ~EncryptionDialog() override;

    QLineEdit *passPhraseEdit() const { return FPassPhrase; }
    QLabel *bitsLabel() const { return FBits; }
    QRadioButton *encryptButton() const { return FEncrypt; }
    QRadioButton *decryptButton() const { return FDecrypt; }
    QLineEdit *fileNameEdit() const { return FFileName; }
    QToolButton *selectFileButton() const { return FSelectFile; }
    QPushButton *runButton() const { return FRun; }
    QPushButton *closeButton() const { return FClose; }
    QStatusBar *statusBar() const { return FStatusBar; }
    BusyAnimation *animation() const { return FAnimation; }
    CipherWorker &worker() { return FWorker; }

    QString statusText() const;
    bool isRunning() const { return FWorker.isRunning(); }

public slots:
    // Closing waits for a running encryption or decryption to end.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The constructor's steps, in the order it takes them.
    struct Labels {
        QLabel *passPhrase = nullptr;
        QLabel *operation = nullptr;
        QLabel *fileName = nullptr;
    };
    struct Panels {
        QFrame *animation = nullptr;
        QFrame *buttons = nullptr;
    };
    QFrame *makeAnimationPanel();
    Labels makeInputs();
    QFrame *makeButtonPanel();
    void makeStatusBar();
    void layOut(const Labels &labels, const Panels &panels);
    void connectControls();

    void passPhraseChanged();
    void selectFileClicked();
    void runClicked();
    void runFinished(bool succeeded, const QString &reason, const QString &warning);
    void setRunning(bool running);
    void setStatusText(const QString &text);
    bool encrypting() const;

    widgets::Messages &FMessages;
    DialogRunner FExecDialog;
    widgets::ContextHelp *FHelp;
    CipherWorker FWorker;

    BusyAnimation *FAnimation;
    QLineEdit *FPassPhrase;
    QLabel *FBits;
    QRadioButton *FEncrypt;
    QRadioButton *FDecrypt;
    QLineEdit *FFileName;
    QToolButton *FSelectFile;
    QPushButton *FRun;
    QPushButton *FClose;
    QStatusBar *FStatusBar;
    QLabel *FStatus;
    QList<QWidget *> FInputs;
    QPointer<QWidget> FFocusBeforeRun;
    // What the run under way does, as it was when it started.
    bool FRunEncrypting = true;
    QString FRunPath;
    // Kept while the dialog is open, so that it opens on the last file chosen.
    std::unique_ptr<QFileDialog> FOpenDialog;
};

} // namespace sarnith::encrypt
