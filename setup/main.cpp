// setup, written out as SETUP.EXE beside a package: the end user runs it in
// the package directory. It reads no command line: everything it knows comes
// from setup.ini there. Started again by itself with the engine variable set,
// it is the install engine for the decrypted setup script.

#include "platform/Signals.h"
#include "setup/EngineProcess.h"
#include "setup/EngineRole.h"
#include "setup/SetupSession.h"
#include "setup/SetupTexts.h"
#include "widgets/IconTheme.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    sarnith::widgets::setApplicationTitle(sarnith::setup::kApplicationTitle);
    sarnith::widgets::useFallbackIconTheme();

    const QString script = qEnvironmentVariable(sarnith::setup::kEngineVariable);
    if (!script.isEmpty()) {
        sarnith::failWritesPastFileSizeLimit();
        return sarnith::setup::runEngineRole(script);
    }

    sarnith::setup::SetupSession session(QDir::currentPath(), QCoreApplication::applicationFilePath());
    QObject::connect(&session, &sarnith::setup::SetupSession::terminateRequested, &app, [] {
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    session.start();
    return QApplication::exec();
}
