// Drives a sarnith program through its windows as a user would, for the
// install test (check-install.sh): loaded into the installed program with
// LD_PRELOAD, started on the offscreen platform with "/noquery". It chooses
// File | New Cab, fills in the New Cabinet File dialog (package name, output
// directory, Make Self Extracting), drops one file onto the main window,
// chooses File | Compress Files and ends the program. The three values come
// from SARNITH_DRIVE_NAME, SARNITH_DRIVE_DIR and SARNITH_DRIVE_FILE. A
// message box on the way is printed and ends the program with status 3.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

QString setting(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

QMainWindow *mainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<QMainWindow *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// A box means something went wrong: say what it said and stop.
void watchForMessageBoxes()
{
    auto *watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "sarnith showed: %s\n", qPrintable(box->text()));
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
    watch->start(50);
}

void answerNewCabinetDialog()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->objectName() != QLatin1String("Form8")) {
        QTimer::singleShot(20, answerNewCabinetDialog);
        return;
    }
    dialog->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(setting("SARNITH_DRIVE_NAME"));
    dialog->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(setting("SARNITH_DRIVE_DIR"));
    dialog->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    dialog->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
}

void compressAndQuit()
{
    QMainWindow *window = mainWindow();
    window->findChild<QAction *>(QStringLiteral("CompressFiles1"))->trigger();
    QCoreApplication::exit(0);
}

void drive()
{
    QMainWindow *window = mainWindow();
    if (!window) {
        QTimer::singleShot(20, drive);
        return;
    }
    watchForMessageBoxes();
    // The dialog runs modally inside the trigger; it is answered from there.
    QTimer::singleShot(0, answerNewCabinetDialog);
    window->findChild<QAction *>(QStringLiteral("NewCab1"))->trigger();

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(setting("SARNITH_DRIVE_FILE"))});
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    // The window adds dropped files once the drop is over.
    QTimer::singleShot(200, compressAndQuit);
}

void start()
{
    QTimer::singleShot(0, drive);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
