#include "setupwindows/TitleWindow.h"

#include "setup/SetupTexts.h"
#include "setupwindows/SetupIcon.h"
#include "widgets/ShadowLabel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace sarnith::setup {

TitleWindow::TitleWindow(const QString &title, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint),
      FIcon(new QLabel(this)), FTitle(new widgets::ShadowLabel(title, this))
{
    setObjectName("Form1");
    setWindowTitle(kApplicationTitle);
    setAutoFillBackground(true);
    QPalette backdrop = palette();
    backdrop.setColor(QPalette::Window, QColor(64, 128, 128));
    setPalette(backdrop);

    FIcon->setObjectName("Image1");
    FIcon->setFixedSize(37, 37);
    FIcon->setPixmap(padlockPixmap(37, devicePixelRatioF()));

    FTitle->setObjectName("RxLabel1");
    QFont font("Arial");
    font.setPixelSize(32);
    font.setBold(true);
    FTitle->setFont(font);
    QPalette text = FTitle->palette();
    text.setColor(QPalette::WindowText, Qt::black);
    FTitle->setPalette(text);
    FTitle->setShadowColour(Qt::white);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(FIcon, 0, Qt::AlignTop);
    row->addWidget(FTitle, 0, Qt::AlignVCenter);
    row->addStretch();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->addLayout(row);
    column->addStretch();
}

void TitleWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!FShown) {
        FShown = true;
        // After the show has been handled, so the backdrop is there first.
        QTimer::singleShot(0, this, &TitleWindow::firstShown);
    }
}

void TitleWindow::closeEvent(QCloseEvent *event)
{
    if (FInstalling)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

} // namespace sarnith::setup
