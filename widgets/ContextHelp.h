#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace sarnith::widgets {

// A dialog's context help. Each control with a page of its own carries its
// help context number and the what's-this text "Help topic N"; F1 opens the
// page of the control that has the focus (or of the nearest container with
// one), Shift+F1 is the keyboard's way to the title bar's context help button,
// which not every window manager draws, and a click in that mode opens the
// page of the control clicked. Controls without a page open nothing.
class ContextHelp : public QObject {
    Q_OBJECT
public:
    using Viewer = std::function<void(int context)>;

    // Owned by `window`; `show` opens the page of a context number.
    ContextHelp(QWidget *window, Viewer show);

    // Gives `control` (or a container: its children share it) the page `context`.
    void add(QWidget *control, int context);

    // The help context of a control, or of the nearest container in its window
    // that has one; 0 for none.
    static int contextOf(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Viewer FShow;
};

} // namespace sarnith::widgets
