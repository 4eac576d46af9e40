#pragma once

#include <QRect>

class QWidget;

namespace sarnith::widgets {

// `frame` made to fit inside `area`: shrunk to the area's size where larger,
// then moved the least distance that brings it inside. A frame that already
// fits is returned as it is.
QRect fitIntoArea(QRect frame, const QRect &area);

// Keeps a window, title bar and frame included, inside the available area of
// its screen (the main screen when none), so that no part of it opens out of
// reach. Before the window is first shown its frame is estimated.
void fitOnScreen(QWidget &window);

} // namespace sarnith::widgets
