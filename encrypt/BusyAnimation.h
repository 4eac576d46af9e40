#pragma once

#include "widgets/FrameAnimation.h"

namespace sarnith::encrypt {

// A small painted animation that says "working on a file": a sheet leaves
// the document on the left in an arc and drops into the padlock on the right.
// It stands still on its first frame until started, and returns to that
// frame when stopped.
class BusyAnimation : public widgets::FrameAnimation {
    Q_OBJECT
public:
    static constexpr int kFrameCount = 24;

    explicit BusyAnimation(QWidget *parent = nullptr);

protected:
    void paintFrame(QPainter &painter) override;
};

} // namespace sarnith::encrypt
