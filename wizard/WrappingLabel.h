#pragma once

#include <QLabel>

namespace sarnith::wizard {

// A label of plain text that wraps at blanks and, where a word is longer than
// the line (a deep directory path), anywhere within it, so that a long path
// makes the label taller, never the dialog wider or the text clipped.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget *parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out at `width`; returns its height.
    int layOut(int width, class QPainter *painter) const;

    // The last height asked for: layouts ask for the same one many times.
    mutable QString FCachedText;
    mutable int FCachedWidth = -1;
    mutable int FCachedHeight = 0;
};

} // namespace sarnith::wizard
