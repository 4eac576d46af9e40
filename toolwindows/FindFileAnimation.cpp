#include "toolwindows/FindFileAnimation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace sarnith::toolwindows {

namespace {

constexpr std::chrono::milliseconds kFrameTime(80);

} // namespace

FindFileAnimation::FindFileAnimation(QWidget *parent)
    : widgets::FrameAnimation(kFrameCount, kFrameTime, {48, 50}, parent)
{
    setFixedSize(48, 50);
}

void FindFileAnimation::paintFrame(QPainter &p)
{
    const QPalette &pal = palette();

    // The folder: a tab and a body, in the palette's colours so that dark
    // themes keep their contrast.
    const QRectF body(4, 20, 34, 24);
    QPainterPath folder;
    folder.moveTo(body.left(), body.top());
    folder.lineTo(body.left(), body.top() - 5);
    folder.lineTo(body.left() + 12, body.top() - 5);
    folder.lineTo(body.left() + 15, body.top());
    folder.closeSubpath();
    folder.addRoundedRect(body, 2, 2);
    p.setPen(QPen(pal.color(QPalette::WindowText), 1));
    p.setBrush(QColor(0xe8, 0xc0, 0x50));
    p.drawPath(folder.simplified());

    // The glass circles over it, one turn in 24 frames.
    const double angle = 2 * std::numbers::pi * frame() / kFrameCount;
    const QPointF centre(24 + 9 * std::cos(angle), 24 + 7 * std::sin(angle));
    p.setPen(QPen(pal.color(QPalette::WindowText), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(6, 6), centre + QPointF(13, 13));
    p.setPen(QPen(pal.color(QPalette::WindowText), 2));
    p.setBrush(QColor(200, 230, 255, 170));
    p.drawEllipse(centre, 7, 7);
}

} // namespace sarnith::toolwindows
