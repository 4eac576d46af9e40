#pragma once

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

// The readme's text: the file `name` (relative to `packageDirectory` unless
// absolute), a regular file, read whole up to 1 MiB (readReadme), or the line
// "No Readme Information Available" when
// the name is empty or the file cannot be read. An empty file gives "".
QString loadReadme(const QString &packageDirectory, const QString &name);

} // namespace sarnith::setup
