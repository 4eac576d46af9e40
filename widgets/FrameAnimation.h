#pragma once

#include <QSize>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QPainter;

namespace sarnith::widgets {

// A small animation painted frame by frame: it cycles through its frames on
// a timer while it plays, stands still on its first frame until started, and
// returns to that frame when stopped. A subclass paints the frames.
class FrameAnimation : public QWidget {
    Q_OBJECT
public:
    FrameAnimation(int frameCount, std::chrono::milliseconds frameTime, QSize size, QWidget *parent = nullptr);

    void start();
    void stop();
    void setActive(bool active);
    bool isActive() const { return FTimer.isActive(); }
    int frame() const { return FFrame; }
    int frameCount() const { return FFrameCount; }

    QSize sizeHint() const override { return FSize; }
    QSize minimumSizeHint() const override { return FSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Paints frame() on a widget of the animation's size or larger.
    virtual void paintFrame(QPainter &painter) = 0;

private:
    void advance();

    QTimer FTimer;
    int FFrame = 0;
    int FFrameCount;
    QSize FSize;
};

} // namespace sarnith::widgets
