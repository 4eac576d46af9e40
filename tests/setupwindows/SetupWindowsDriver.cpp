// Drives setup's windows program as an end user would, up to its readme
// window: loaded into it with LD_PRELOAD and started on the offscreen
// platform, it types the pass phrase of SARNITH_DRIVE_PASS into the pass
// phrase dialog, presses "&Next >", answers the box that follows, and once
// the readme window is up creates the file SARNITH_DRIVE_READY, then waits:
// the test does the rest (a signal).

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

QString setting(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

void drive()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == QLatin1String("Form2")) {
        QFile ready(setting("SARNITH_DRIVE_READY"));
        ready.open(QIODevice::WriteOnly);
        return;
    }
    // Next time first: each step below runs a modal loop of its own.
    QTimer::singleShot(20, drive);
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        box->accept();
    } else if (modal && modal->objectName() == QLatin1String("Form3")) {
        auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        if (edit->text().isEmpty()) {
            edit->setText(setting("SARNITH_DRIVE_PASS"));
            modal->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        }
    }
}

void start()
{
    QTimer::singleShot(0, drive);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
