#include "sarnith/StatusStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QStatusBar>

namespace sarnith {

StatusStrip::StatusStrip(QWidget *parent)
    : QWidget(parent), FLayers(new QStackedLayout(this)), FStatusBar(new QStatusBar(this)),
      FProgressPage(new QWidget(this)), FCaption(new QLabel(QStringLiteral("Compressing Files..."), FProgressPage)),
      FProgress(new QProgressBar(FProgressPage))
{
    FStatusBar->setObjectName(QStringLiteral("StatusBar1"));
    FProgressPage->setObjectName(QStringLiteral("Panel2"));
    FCaption->setObjectName(QStringLiteral("Label1"));
    FProgress->setObjectName(QStringLiteral("ProgressBar1"));

    // 18 pixels at the standard font; taller when the font is.
    setFixedHeight(std::max(18, fontMetrics().height() + 8));

    static const int widths[2] = {300, 50};
    for (int panel = 0; panel < 2; ++panel) {
        FPanels[panel] = new QLabel(FStatusBar);
        FPanels[panel]->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        FPanels[panel]->setTextFormat(Qt::PlainText);
        FPanels[panel]->setFrameShape(QFrame::Panel);
        FPanels[panel]->setFrameShadow(QFrame::Sunken);
        FPanels[panel]->setFixedWidth(widths[panel]);
        FPanels[panel]->setContentsMargins(2, 0, 2, 0);
        FStatusBar->addWidget(FPanels[panel]);
    }
    FStatusBar->setSizeGripEnabled(true);
    FStatusBar->setContentsMargins(0, 0, 0, 0);

    FProgress->setRange(0, 100);
    FProgress->setValue(0);
    FProgress->setFixedWidth(173);
    FProgress->setTextVisible(false);
    auto *row = new QHBoxLayout(FProgressPage);
    row->setContentsMargins(4, 1, 0, 1);
    row->addWidget(FCaption);
    row->addStretch(1);
    row->addWidget(FProgress);

    FLayers->setContentsMargins(0, 0, 0, 0);
    FLayers->addWidget(FStatusBar);
    FLayers->addWidget(FProgressPage);
    FLayers->setCurrentWidget(FStatusBar);
}

void StatusStrip::setPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < 2)
        FPanels[panel]->setText(text);
}

QString StatusStrip::panelText(int panel) const
{
    return panel >= 0 && panel < 2 ? FPanels[panel]->text() : QString();
}

void StatusStrip::beginProgress(int count)
{
    FProgress->setRange(0, std::max(count, 0));
    FProgress->setValue(0);
    FLayers->setCurrentWidget(FProgressPage);
}

void StatusStrip::stepProgress()
{
    FProgress->setValue(std::min(FProgress->value() + 1, FProgress->maximum()));
}

void StatusStrip::endProgress()
{
    FLayers->setCurrentWidget(FStatusBar);
}

} // namespace sarnith
