/*
 * Shrinks and moves windows so that they lie within the screen's available area. fitOnScreen turns
 * the window's inner rectangle into a framed one, lets fitIntoArea do the arithmetic, then takes
 * the frame off again before resizing and moving.
 */
#include "widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace sarnith::widgets {

QRect fitIntoArea(QRect frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.setHeight(std::min(frame.height(), area.height()));
    // QRect::right() is left + width - 1, hence the + 1: in an area 1920 wide from 0, a frame 400
    // wide at 1800 goes to 1919 - 400 + 1 = 1520. Shrinking first keeps the upper limit from
    // falling below the lower.
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() - frame.height() + 1));
    return frame;
}

void fitOnScreen(QWidget &window)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect inner = window.geometry();
    QRect frame = window.frameGeometry();
    QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                     frame.bottom() - inner.bottom());
    if (margins.isNull()) {
        // Not framed yet: allow for a window manager's title bar and border.
        const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
        const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
        margins = QMargins(border, title + border, border, border);
    }
    frame = inner.marginsAdded(margins);
    const QRect fitted = fitIntoArea(frame, screen->availableGeometry());
    if (fitted == frame)
        return;
    const QRect fittedInner = fitted.marginsRemoved(margins);
    window.resize(fittedInner.size());
    // resize() takes the inner size but move() the frame's corner, so the position is changed by
    // the inner corner's shift instead of being set to that corner.
    window.move(window.pos() + (fittedInner.topLeft() - inner.topLeft()));
}

} // namespace sarnith::widgets
