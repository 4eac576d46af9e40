/*
 * Builds the decorative side panel: a tall picture at the top and two small ones centred at the
 * bottom, with a stretch between them. Its width is fixed, so only its height follows the dialog.
 */
#include "wizard/WizardStrip.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace sarnith::wizard {

namespace {

QLabel *picture(const QString &resource, QSize size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(QIcon(resource).pixmap(size));
    // Reserves the full size even when the icon yields a smaller pixmap or none.
    label->setFixedSize(size);
    return label;
}

} // namespace

WizardStrip::WizardStrip(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel3"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Without this the Dark role set below would not be painted behind the pictures.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 8);
    layout->setSpacing(8);
    layout->addWidget(picture(QStringLiteral(":/wizard/strip.svg"), QSize(84, 180), this), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    auto *icons = new QHBoxLayout;
    icons->setSpacing(6);
    icons->addStretch(1);
    icons->addWidget(picture(QStringLiteral(":/wizard/script.svg"), QSize(32, 32), this));
    icons->addWidget(picture(QStringLiteral(":/wizard/lock.svg"), QSize(32, 32), this));
    icons->addStretch(1);
    layout->addLayout(icons);
    // Picture, side margins and frame lines: 84 + 8 + 2 = 94 pixels. Change it together with the
    // margins and picture size above.
    setFixedWidth(84 + 2 * 4 + 2 * lineWidth());
}

} // namespace sarnith::wizard
