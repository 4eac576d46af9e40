#include "setupwindows/ReadyWindow.h"

#include "setup/SetupTexts.h"

#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace sarnith::setup {

ReadyWindow::ReadyWindow(QWidget *titleWindow)
    : SetupDialog(titleWindow, "Form4"), FNext(new QPushButton(kNext, this)), FCancel(new QPushButton(kCancel, this))
{
    auto *column = new QVBoxLayout(this);
    column->addLayout(header(style()->standardPixmap(QStyle::SP_MessageBoxQuestion), {kReadyLine1, kReadyLine2}));
    column->addStretch();
    column->addLayout(buttonRow(FNext, FCancel));
    fixClientSize(QSize(278, 99));

    connect(FNext, &QPushButton::clicked, this, [this] {
        done(QDialog::Accepted);
        emit nextClicked();
    });
    connect(FCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

} // namespace sarnith::setup
