#pragma once

#include "widgets/CentredDialog.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace sarnith::setup {

// The frame the readme window, the gate and the ready window share: a fixed
// dialog, centred, whose title bar shows neither text (its caption is a
// no-break space) nor buttons, in front of the title window and, like it,
// above other programs' windows. It is left only through its own buttons:
// Escape does nothing.
class SetupDialog : public widgets::CentredDialog {
    Q_OBJECT
public:
    SetupDialog(QWidget *titleWindow, const char *objectName);

    // Shows the dialog, modal to the whole program, without a nested event loop.
    void showModal();
    void reject() override {}

protected:
    // The client size of the design, grown where the fonts need more room.
    void fixClientSize(QSize designed);
    // The picture at the top left and, beside it, one label per line.
    QGridLayout *header(const QPixmap &picture, const QStringList &lines);
    // The two buttons at the bottom right, the first the default one.
    QHBoxLayout *buttonRow(QPushButton *defaultButton, QPushButton *other);
};

} // namespace sarnith::setup
