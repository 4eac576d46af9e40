#pragma once

#include <QIcon>
#include <QString>

class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace sarnith::widgets {

// How a dialog's browse button looks: the flat button beside a line edit that
// opens a file or folder chooser.
struct BrowseButtonLook {
    QString objectName;
    QIcon icon;
    QString toolTip;
    QString accessibleName = QStringLiteral("Browse");
};

// The browse button of `edit`: a child of the edit's parent, raised only under
// the mouse, square at the edit's height.
QToolButton *makeBrowseButton(QLineEdit *edit, const BrowseButtonLook &look);

// The row that holds them: `leading` (a label, when there is one), the edit
// taking the room left, then the button.
QHBoxLayout *makeBrowseRow(QLineEdit *edit, QToolButton *button, QWidget *leading = nullptr);

} // namespace sarnith::widgets
