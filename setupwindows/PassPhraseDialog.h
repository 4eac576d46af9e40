#pragma once

#include "setupwindows/SetupDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace sarnith::widgets {
class Messages;
}

namespace sarnith::package {
class PackageGate;
}

namespace sarnith::setup {

// The gate ("Form3"): takes the pass phrase, proves it by the marker line of
// the decrypted setup script and decrypts the cabinet, through `gate`, which
// then holds both for the install engine. One attempt per run: a wrong pass
// phrase ends setup; only a failure to decrypt lets the user try again.
class PassPhraseDialog : public SetupDialog {
    Q_OBJECT
public:
    PassPhraseDialog(package::PackageGate &gate, widgets::Messages &messages, QWidget *titleWindow);

    QLineEdit *passPhraseEdit() const { return FEdit; }
    QPushButton *nextButton() const { return FNext; }
    QPushButton *cancelButton() const { return FCancel; }
    QString statusText() const;

signals:
    // Both files are decrypted: the readme comes next.
    void matched();
    // Cancel, a wrong pass phrase or a failed cabinet: setup ends.
    void terminateRequested();

private:
    void next();
    void setStatus(const char *text);

    package::PackageGate &FGate;
    widgets::Messages &FMessages;
    QLineEdit *FEdit;
    QPushButton *FNext;
    QPushButton *FCancel;
    QLabel *FStatus;
};

} // namespace sarnith::setup
