/*
 * Drives an animation from one timer: each timeout moves FFrame on and asks for a repaint, and
 * paintEvent hands a prepared painter to the subclass's paintFrame.
 */
#include "widgets/FrameAnimation.h"

#include <QPainter>

namespace sarnith::widgets {

FrameAnimation::FrameAnimation(int frameCount, std::chrono::milliseconds frameTime, QSize size, QWidget *parent)
    : QWidget(parent), FFrameCount(frameCount), FSize(size)
{
    FTimer.setInterval(frameTime);
    connect(&FTimer, &QTimer::timeout, this, &FrameAnimation::advance);
}

void FrameAnimation::start()
{
    // Starting a running QTimer restarts its interval, so repeated calls could keep the next frame
    // from coming.
    if (!FTimer.isActive())
        FTimer.start();
}

void FrameAnimation::stop()
{
    FTimer.stop();
    FFrame = 0;
    update();
}

void FrameAnimation::setActive(bool active)
{
    if (active)
        start();
    else
        stop();
}

void FrameAnimation::advance()
{
    // With 4 frames this goes 0, 1, 2, 3, 0; the count must not be 0, which would divide by zero.
    FFrame = (FFrame + 1) % FFrameCount;
    update();
}

void FrameAnimation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFrame(painter);
}

} // namespace sarnith::widgets
