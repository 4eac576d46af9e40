/*
 * Draws a label's text twice, shadow first, in place of QLabel's own painting. The offset feeds
 * both the size hints and the painted area, so the two must be changed together.
 */
#include "widgets/ShadowLabel.h"

#include <QPainter>

#include <cstdlib>

namespace sarnith::widgets {

ShadowLabel::ShadowLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // paintEvent draws the text as it stands, so QLabel must measure it as plain text too, not as
    // markup.
    setTextFormat(Qt::PlainText);
}

void ShadowLabel::setShadowColour(const QColor &colour)
{
    FShadowColour = colour;
    update();
}

void ShadowLabel::setShadowOffset(const QPoint &offset)
{
    FShadowOffset = offset;
    updateGeometry();
    update();
}

// The shadow needs room beside the text, or its edge would be cut off.
QSize ShadowLabel::sizeHint() const
{
    return QLabel::sizeHint() + QSize(std::abs(FShadowOffset.x()), std::abs(FShadowOffset.y()));
}

QSize ShadowLabel::minimumSizeHint() const
{
    return QLabel::minimumSizeHint() + QSize(std::abs(FShadowOffset.x()), std::abs(FShadowOffset.y()));
}

void ShadowLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    // Leaves room on the side where the shadow falls: (2, 2) takes 2 pixels off the right and
    // bottom, (-3, 0) takes 3 off the left.
    const QRect area = contentsRect().adjusted(std::max(0, -FShadowOffset.x()), std::max(0, -FShadowOffset.y()),
                                               -std::max(0, FShadowOffset.x()), -std::max(0, FShadowOffset.y()));
    const int flags = int(alignment()) | Qt::TextSingleLine;
    painter.setPen(FShadowColour);
    painter.drawText(area.translated(FShadowOffset), flags, text());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, flags, text());
}

} // namespace sarnith::widgets
