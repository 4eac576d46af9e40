#include "setupwindows/SetupDialog.h"

#include "setup/SetupTexts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace sarnith::setup {

SetupDialog::SetupDialog(QWidget *titleWindow, const char *objectName)
    : widgets::CentredDialog(titleWindow, widgets::TitleBarButtons::None)
{
    setObjectName(objectName);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QString(QChar(kNoBreakSpace)));
    setModal(true);
}

void SetupDialog::showModal()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
}

void SetupDialog::fixClientSize(QSize designed)
{
    if (layout())
        layout()->activate();
    setFixedSize(sizeHint().expandedTo(designed));
}

QGridLayout *SetupDialog::header(const QPixmap &picture, const QStringList &lines)
{
    auto *icon = new QLabel(this);
    icon->setObjectName("Image1");
    icon->setPixmap(picture);
    icon->setFixedSize(picture.deviceIndependentSize().toSize());
    auto *grid = new QGridLayout;
    grid->addWidget(icon, 0, 0, static_cast<int>(lines.size()), 1, Qt::AlignTop);
    // The lines come from the package's description: shown as they stand.
    for (int row = 0; row < lines.size(); ++row) {
        auto *line = new QLabel(lines[row], this);
        line->setTextFormat(Qt::PlainText);
        grid->addWidget(line, row, 1);
    }
    grid->setColumnStretch(1, 1);
    return grid;
}

QHBoxLayout *SetupDialog::buttonRow(QPushButton *defaultButton, QPushButton *other)
{
    defaultButton->setObjectName("Button1");
    defaultButton->setDefault(true);
    other->setObjectName("Button2");
    other->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(defaultButton);
    row->addWidget(other);
    return row;
}

} // namespace sarnith::setup
