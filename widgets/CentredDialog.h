#pragma once

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

namespace sarnith {

// Places a window in the middle of the screen it is on (the main screen when none).
inline void centreOnScreen(QWidget &window)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

// A dialog that opens in the middle of the screen each time it is shown.
class CentredDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        if (!event->spontaneous())
            centreOnScreen(*this);
    }
};

} // namespace sarnith
