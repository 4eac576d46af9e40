#pragma once

#include "package/PackageDescription.h"
#include "setupwindows/SetupDialog.h"

class QPlainTextEdit;
class QPushButton;

namespace sarnith::setup {

// The readme text of the package ("Form2"): read once when setup starts.
class ReadmeWindow : public SetupDialog {
    Q_OBJECT
public:
    ReadmeWindow(const QString &readmeText, QWidget *titleWindow);

    QPlainTextEdit *memo() const { return FMemo; }
    QPushButton *nextButton() const { return FNext; }
    QPushButton *exitButton() const { return FExit; }

signals:
    void nextClicked();
    void exitClicked();

private:
    QPlainTextEdit *FMemo;
    QPushButton *FNext;
    QPushButton *FExit;
};

// The readme's text: the file a3 of `package` names in the package directory,
// read as setup reads it (package::readReadme: a taken name, a regular file
// lying there itself, up to 1 MiB), or the line "No Readme Information
// Available" when the name is empty or refused or the file cannot be read so.
// An empty file gives "".
QString loadReadme(const QString &packageDirectory, const package::PackageDescription &package);

} // namespace sarnith::setup
