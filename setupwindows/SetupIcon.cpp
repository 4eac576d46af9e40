#include "setupwindows/SetupIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace sarnith::setup {

QPixmap padlockPixmap(int size, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // The shackle, then the body over its feet, then the keyhole.
    QPen shackle(QColor(90, 90, 90), s * 0.11, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(shackle);
    QPainterPath arch;
    arch.moveTo(s * 0.30, s * 0.48);
    arch.lineTo(s * 0.30, s * 0.30);
    arch.arcTo(QRectF(s * 0.30, s * 0.08, s * 0.40, s * 0.40), 180, -180);
    arch.lineTo(s * 0.70, s * 0.48);
    painter.drawPath(arch);

    QLinearGradient gold(0, s * 0.44, 0, s * 0.95);
    gold.setColorAt(0, QColor(255, 214, 90));
    gold.setColorAt(1, QColor(196, 140, 20));
    painter.setPen(QPen(QColor(120, 80, 0), s * 0.03));
    painter.setBrush(gold);
    painter.drawRoundedRect(QRectF(s * 0.15, s * 0.44, s * 0.70, s * 0.50), s * 0.08, s * 0.08);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 40, 0));
    painter.drawEllipse(QPointF(s * 0.5, s * 0.62), s * 0.07, s * 0.07);
    painter.drawRect(QRectF(s * 0.47, s * 0.64, s * 0.06, s * 0.18));
    return pixmap;
}

} // namespace sarnith::setup
