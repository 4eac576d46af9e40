/*
 * Builds a browse button sized to its line edit, then a row for both; the button's click is not
 * connected here, so that is left to the caller.
 */
#include "widgets/BrowseButton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace sarnith::widgets {

QToolButton *makeBrowseButton(QLineEdit *edit, const BrowseButtonLook &look)
{
    auto *button = new QToolButton(edit->parentWidget());
    button->setObjectName(look.objectName);
    button->setAutoRaise(true);
    button->setIcon(look.icon);
    button->setToolTip(look.toolTip);
    button->setAccessibleName(look.accessibleName);
    // The hint can be asked for before any layout has run, when the edit's real height is not yet
    // settled.
    const int side = edit->sizeHint().height();
    button->setFixedSize(side, side);
    return button;
}

QHBoxLayout *makeBrowseRow(QLineEdit *edit, QToolButton *button, QWidget *leading)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    if (leading)
        row->addWidget(leading);
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

} // namespace sarnith::widgets
