#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QStackedLayout;
class QStatusBar;

namespace sarnith {

// The strip along the bottom of the main window: a status bar with two panels
// lying over the caption "Compressing Files..." and a progress bar, which show
// only while a compression run adds files.
class StatusStrip : public QWidget {
    Q_OBJECT
public:
    explicit StatusStrip(QWidget *parent = nullptr);

    void setPanelText(int panel, const QString &text);
    QString panelText(int panel) const;

    // Shows the caption and the progress bar (range 0..count, at 0) instead of the status bar.
    void beginProgress(int count);
    void stepProgress();
    void endProgress();

    QStatusBar *statusBar() const { return FStatusBar; }
    QProgressBar *progressBar() const { return FProgress; }
    QLabel *progressCaption() const { return FCaption; }

private:
    QStackedLayout *FLayers;
    QStatusBar *FStatusBar;
    QLabel *FPanels[2];
    QWidget *FProgressPage;
    QLabel *FCaption;
    QProgressBar *FProgress;
};

} // namespace sarnith
