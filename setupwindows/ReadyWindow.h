#pragma once

#include "setupwindows/SetupDialog.h"

class QPushButton;

namespace sarnith::setup {

// The last confirmation before the install engine runs ("Form4").
class ReadyWindow : public SetupDialog {
    Q_OBJECT
public:
    explicit ReadyWindow(QWidget *titleWindow);

    QPushButton *nextButton() const { return FNext; }
    QPushButton *cancelButton() const { return FCancel; }

signals:
    void nextClicked();

private:
    QPushButton *FNext;
    QPushButton *FCancel;
};

} // namespace sarnith::setup
