#include "setup/EngineProcess.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>

namespace sarnith::setup {

bool runEngineProcess(const QString &program, const QString &scriptPath, const QString &workingDirectory)
{
    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kEngineVariable, scriptPath);
    engine.setProcessEnvironment(environment);
    engine.setWorkingDirectory(workingDirectory);
    engine.setProcessChannelMode(QProcess::ForwardedChannels);
    engine.setProgram(program);

    engine.start();
    if (!engine.waitForStarted(-1))
        return false;
    // The end arrives as a signal through this loop, never before it runs.
    QEventLoop waiting;
    QObject::connect(&engine, &QProcess::finished, &waiting, &QEventLoop::quit);
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    if (engine.state() != QProcess::NotRunning) // the loop was ended from outside
        engine.waitForFinished(-1);
    return engine.exitStatus() == QProcess::NormalExit && engine.exitCode() == 0;
}

} // namespace sarnith::setup
