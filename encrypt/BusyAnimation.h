#pragma once

#include <QTimer>
#include <QWidget>

namespace sarnith::encrypt {

// A small painted animation that says "working on a file": a sheet leaves
// the document on the left in an arc and drops into the padlock on the right.
// It stands still on its first frame until started, and returns to that
// frame when stopped.
class BusyAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameCount = 24;

    explicit BusyAnimation(QWidget *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return FTimer.isActive(); }
    int frame() const { return FFrame; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void advance();

    QTimer FTimer;
    int FFrame = 0;
};

} // namespace sarnith::encrypt
