#pragma once

#include "package/PackageDescription.h"
#include "setup/SetupDialog.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sarnith::widgets {
class Messages;
}

namespace sarnith::setup {

// The gate ("Form3"): takes the pass phrase, proves it by the marker line of
// the decrypted setup script and decrypts the cabinet. One attempt per run:
// a wrong pass phrase ends setup; only a failure to decrypt lets the user try
// again. Nothing is ever deleted.
class PassPhraseDialog : public SetupDialog {
    Q_OBJECT
public:
    PassPhraseDialog(const package::PackageDescription &package, const std::string &packageDirectory,
                     widgets::Messages &messages, QWidget *titleWindow);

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

    const package::PackageDescription &FPackage;
    std::string FPackageDirectory;
    widgets::Messages &FMessages;
    QLineEdit *FEdit;
    QPushButton *FNext;
    QPushButton *FCancel;
    QLabel *FStatus;
};

} // namespace sarnith::setup
