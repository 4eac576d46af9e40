#pragma once

#include <QWidget>

class QLabel;

namespace sarnith::widgets {
class ShadowLabel;
}

namespace sarnith::setup {

// The full-screen backdrop ("Form1"): the setup title beside setup's
// picture, kept above other programs' windows, with only a close box. It is
// the main window: closing it ends setup, except while the install engine
// runs, which must not lose its waiting caller.
class TitleWindow : public QWidget {
    Q_OBJECT
public:
    explicit TitleWindow(const QString &title, QWidget *parent = nullptr);

    widgets::ShadowLabel *titleLabel() const { return FTitle; }
    void setInstalling(bool installing) { FInstalling = installing; }

signals:
    // The window is on screen for the first time: the gate opens.
    void firstShown();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *FIcon;
    widgets::ShadowLabel *FTitle;
    bool FShown = false;
    bool FInstalling = false;
};

} // namespace sarnith::setup
