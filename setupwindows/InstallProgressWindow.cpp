#include "setupwindows/InstallProgressWindow.h"

#include "setup/SetupTexts.h"
#include "widgets/CentredDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace sarnith::setup {

namespace {
constexpr int kBarSteps = 1000;
}

InstallProgressWindow::InstallProgressWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      FFile(new QLabel(this)), FBar(new QProgressBar(this))
{
    setObjectName("InstallProgress");
    setWindowTitle(kApplicationTitle);
    FFile->setObjectName("FileLabel");
    FFile->setTextFormat(Qt::PlainText);
    FFile->setMinimumWidth(360);
    FBar->setObjectName("ProgressBar1");
    FBar->setRange(0, kBarSteps);
    FBar->setValue(0);
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("Installing files..."), this));
    column->addWidget(FFile);
    column->addWidget(FBar);
    setFixedSize(sizeHint());
}

void InstallProgressWindow::showFile(const QString &target, int number, int count, quint64 bytesDone,
                                     quint64 totalBytes)
{
    FFile->setText(QString("%1 (%2 of %3)")
                       .arg(FFile->fontMetrics().elidedText(target, Qt::ElideMiddle, 300))
                       .arg(number)
                       .arg(count));
    FBar->setValue(totalBytes ? static_cast<int>(bytesDone * kBarSteps / totalBytes) : 0);
}

QString InstallProgressWindow::fileText() const
{
    return FFile->text();
}

int InstallProgressWindow::progress() const
{
    return FBar->value();
}

void InstallProgressWindow::closeEvent(QCloseEvent *event)
{
    // Stopping half way would leave an installation nobody asked for.
    event->ignore();
}

} // namespace sarnith::setup
