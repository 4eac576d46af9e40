#pragma once

#include "widgets/FrameAnimation.h"

namespace sarnith::toolwindows {

// The find-file animation: a magnifying glass circling over a folder, in
// 24 frames. It stands still on its first frame until it plays.
class FindFileAnimation : public widgets::FrameAnimation {
    Q_OBJECT
public:
    explicit FindFileAnimation(QWidget *parent = nullptr);

    static constexpr int kFrameCount = 24;

protected:
    void paintFrame(QPainter &painter) override;
};

} // namespace sarnith::toolwindows
