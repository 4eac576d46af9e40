/*
 * Measures and paints wrapped text with the same routine, so the height promised to the layout
 * comes from the same line breaks that are drawn. The layout asks heightForWidth(), which runs
 * layOut() without a painter and remembers the result; paintEvent() runs it again with one.
 */
#include "wizard/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace sarnith::wizard {

WrappingLabel::WrappingLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int WrappingLabel::layOut(int width, QPainter *painter) const
{
    QString shown = text();
    // QTextLayout handles a single paragraph, so a newline has to become a line separator to break
    // the line.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least one pixel, so that a zero or negative width still gives a usable line.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, QPointF(contentsRect().topLeft()));
    // Rounds up, so that 30.2 becomes 31 and the last line keeps its bottom edge.
    return int(std::ceil(height));
}

int WrappingLabel::heightForWidth(int width) const
{
    // Empty text still takes one line's height, so the label does not collapse.
    if (text().isEmpty())
        return fontMetrics().height();
    if (width != FCachedWidth || text() != FCachedText) {
        FCachedText = text();
        FCachedWidth = width;
        FCachedHeight = layOut(width, nullptr);
    }
    return FCachedHeight;
}

QSize WrappingLabel::sizeHint() const
{
    // Short text gets its own width plus a pixel for rounding, long text a cap of 40 average
    // characters: at 7 pixels each, 150 gives 151 and 600 gives 280.
    const int width = std::min(fontMetrics().horizontalAdvance(text()) + 1, 40 * fontMetrics().averageCharWidth());
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    // Kept small whatever the text, so that a long path never sets the dialog's minimum width.
    const int width = 4 * fontMetrics().averageCharWidth();
    return {width, fontMetrics().height()};
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    layOut(contentsRect().width(), &painter);
}

} // namespace sarnith::wizard
