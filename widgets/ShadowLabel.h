#pragma once

#include <QColor>
#include <QLabel>
#include <QPoint>

namespace sarnith::widgets {

// A one-line label whose text carries a shadow: the text drawn first in the
// shadow colour, moved by the offset, then in the label's own text colour.
class ShadowLabel : public QLabel {
    Q_OBJECT
public:
    explicit ShadowLabel(const QString &text = QString(), QWidget *parent = nullptr);

    QColor shadowColour() const { return FShadowColour; }
    void setShadowColour(const QColor &colour);
    // Down and to the right for positive values; (2, 2) at first.
    QPoint shadowOffset() const { return FShadowOffset; }
    void setShadowOffset(const QPoint &offset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor FShadowColour = Qt::white;
    QPoint FShadowOffset{2, 2};
};

} // namespace sarnith::widgets
