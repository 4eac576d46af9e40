#pragma once

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>

namespace sarnith::widgets {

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

// The buttons a fixed dialog's title bar carries. None of them minimises or
// maximises: a minimised modal dialog would hide the whole program and leave
// nothing to click. Window managers that offer minimising all the same (openbox
// ignores the hints for it) find the dialog coming straight back.
enum class TitleBarButtons {
    None,         // left only through the dialog's own buttons
    Close,        // the close box
    CloseAndHelp, // the close box and the context help button
};

// The window flags of a fixed-size dialog with those title-bar buttons.
inline Qt::WindowFlags fixedDialogFlags(TitleBarButtons buttons)
{
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (buttons != TitleBarButtons::None)
        flags |= Qt::WindowCloseButtonHint;
    if (buttons == TitleBarButtons::CloseAndHelp)
        flags |= Qt::WindowContextHelpButtonHint;
    return flags;
}

// A fixed-size dialog that opens in the middle of the screen each time it is shown.
class CentredDialog : public QDialog {
public:
    CentredDialog(QWidget *parent, TitleBarButtons buttons) : QDialog(parent, fixedDialogFlags(buttons)) {}

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        if (!event->spontaneous())
            centreOnScreen(*this);
    }

    void changeEvent(QEvent *event) override
    {
        QDialog::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && isMinimized())
            QTimer::singleShot(0, this, [this] {
                if (isMinimized())
                    showNormal();
            });
    }
};

} // namespace sarnith::widgets
