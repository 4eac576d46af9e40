#include "encrypt/BusyAnimation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace sarnith::encrypt {

namespace {

constexpr int kFrameMilliseconds = 60;
constexpr int kWidth = 272;
constexpr int kHeight = 60;

// The document the sheets come from; `origin` is its top left corner.
void paintDocument(QPainter &painter, QPointF origin, const QPalette &palette)
{
    const qreal w = 30, h = 38, fold = 9;
    QPainterPath page;
    page.moveTo(origin);
    page.lineTo(origin + QPointF(w - fold, 0));
    page.lineTo(origin + QPointF(w, fold));
    page.lineTo(origin + QPointF(w, h));
    page.lineTo(origin + QPointF(0, h));
    page.closeSubpath();
    painter.setPen(QPen(palette.color(QPalette::WindowText), 1.2));
    painter.setBrush(palette.color(QPalette::Base));
    painter.drawPath(page);
    painter.drawLine(origin + QPointF(w - fold, 0), origin + QPointF(w - fold, fold));
    painter.drawLine(origin + QPointF(w - fold, fold), origin + QPointF(w, fold));
    painter.setPen(QPen(palette.color(QPalette::Mid), 1.5));
    for (int line = 0; line < 5; ++line) {
        const qreal y = origin.y() + 14 + line * 5;
        painter.drawLine(QPointF(origin.x() + 5, y), QPointF(origin.x() + w - 5, y));
    }
}

// The padlock the sheets go into; `origin` is the top left corner of its body.
void paintPadlock(QPainter &painter, QPointF origin, const QPalette &palette)
{
    const qreal w = 34, h = 26;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Dark), 4.5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath shackle;
    shackle.moveTo(origin + QPointF(8, 0));
    shackle.lineTo(origin + QPointF(8, -8));
    shackle.arcTo(QRectF(origin + QPointF(8, -17), QSizeF(w - 16, 18)), 180, -180);
    shackle.lineTo(origin + QPointF(w - 8, 0));
    painter.drawPath(shackle);
    painter.setPen(QPen(palette.color(QPalette::WindowText), 1.2));
    painter.setBrush(QColor(0xd4, 0xa0, 0x17));
    painter.drawRoundedRect(QRectF(origin, QSizeF(w, h)), 3, 3);
    painter.setBrush(palette.color(QPalette::WindowText));
    painter.drawEllipse(origin + QPointF(w / 2, 10), 3, 3);
    painter.drawRect(QRectF(origin + QPointF(w / 2 - 1.2, 11), QSizeF(2.4, 8)));
}

} // namespace

BusyAnimation::BusyAnimation(QWidget *parent)
    : widgets::FrameAnimation(kFrameCount, std::chrono::milliseconds(kFrameMilliseconds), QSize(kWidth, kHeight),
                              parent)
{
    setObjectName(QStringLiteral("Animate1"));
}

void BusyAnimation::paintFrame(QPainter &painter)
{
    const QPalette &colours = palette();
    // Centred in whatever room the dialog gives.
    painter.translate((width() - kWidth) / 2.0, (height() - kHeight) / 2.0);

    const QPointF from(40, 14), to(208, 26);
    paintDocument(painter, from, colours);
    paintPadlock(painter, to, colours);
    if (!isActive())
        return;

    // One sheet on its way: it lifts off the document, arcs over and shrinks
    // into the lock; the frame count is one trip.
    const qreal t = qreal(frame()) / (kFrameCount - 1);
    const QPointF start = from + QPointF(24, 16), end = to + QPointF(17, 6);
    const qreal x = start.x() + (end.x() - start.x()) * t;
    const qreal y = start.y() + (end.y() - start.y()) * t - 20 * std::sin(t * M_PI);
    const qreal scale = 1.0 - 0.55 * t;
    painter.save();
    painter.translate(x, y);
    painter.rotate(25 * std::sin(t * 2 * M_PI));
    painter.scale(scale, scale);
    painter.setPen(QPen(colours.color(QPalette::WindowText), 1));
    painter.setBrush(colours.color(QPalette::Base));
    painter.drawRect(QRectF(-8, -10, 16, 20));
    painter.setPen(QPen(colours.color(QPalette::Highlight), 1.5));
    for (int line = 0; line < 3; ++line)
        painter.drawLine(QPointF(-5, -5 + line * 5), QPointF(5, -5 + line * 5));
    painter.restore();
}

} // namespace sarnith::encrypt
