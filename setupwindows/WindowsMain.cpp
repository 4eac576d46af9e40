// setup's windows: the program that SETUP.EXE carries and starts where a
// screen is available. It reads no command line: everything it knows comes
// from setup.ini in the package directory, its current directory. Started
// again by itself with the engine variable set, it is the install engine for
// the decrypted setup script, with its progress window.

#include "platform/ExecutableImage.h"
#include "platform/ImageProcess.h"
#include "platform/Signals.h"
#include "setup/SetupTexts.h"
#include "setup/WindowsStart.h"
#include "setupwindows/EngineProcess.h"
#include "setupwindows/EngineRole.h"
#include "setupwindows/SetupSession.h"
#include "setupwindows/TitleWindow.h"
#include "widgets/IconTheme.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    // Started by SETUP.EXE: until the first window is up, a Qt that cannot
    // start (no display, no platform plugin) ends the program quietly, and
    // SETUP.EXE goes on in the terminal.
    sarnith::platform::StartReport start = sarnith::platform::takeStartReport(sarnith::setup::kWindowsReadyVariable);
    if (start.expected())
        sarnith::platform::exitOnAbort(sarnith::setup::kWindowsCannotStart);

    QApplication app(argc, argv);
    sarnith::widgets::setApplicationTitle(sarnith::setup::kApplicationTitle);
    sarnith::widgets::useFallbackIconTheme();

    const QString script = qEnvironmentVariable(sarnith::setup::kEngineVariable);
    if (!script.isEmpty()) {
        sarnith::platform::sayUp(start);
        sarnith::platform::failWritesPastFileSizeLimit();
        return sarnith::setup::runEngineRole(script);
    }

    // The engine is this program again, wherever its image came from.
    sarnith::setup::SetupSession session(QDir::currentPath(),
                                         QString::fromStdString(sarnith::platform::runningExecutablePath()));
    QObject::connect(&session.titleWindow(), &sarnith::setup::TitleWindow::firstShown, &app,
                     [&start] { sarnith::platform::sayUp(start); });
    QObject::connect(&session, &sarnith::setup::SetupSession::terminateRequested, &app, [] {
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    session.start();
    return QApplication::exec();
}
