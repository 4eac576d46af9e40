#pragma once

#include <QTimer>
#include <QWidget>

namespace sarnith::utilities {

// The find-file animation: a magnifying glass circling over a folder, in
// 24 frames. It stands still on its first frame until it plays.
class FindFileAnimation : public QWidget {
    Q_OBJECT
public:
    explicit FindFileAnimation(QWidget *parent = nullptr);

    static constexpr int kStopFrame = 23;

    void setActive(bool active);
    bool active() const { return FTimer.isActive(); }
    int frame() const { return FFrame; }

    QSize sizeHint() const override { return {48, 50}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer FTimer;
    int FFrame = 0;
};

} // namespace sarnith::utilities
