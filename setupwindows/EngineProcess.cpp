#include "setupwindows/EngineProcess.h"

#include "package/Unlock.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace sarnith::setup {

namespace {

// Between fork and exec: only calls that are safe there. The descriptors are
// first moved above the fixed numbers, so that none overwrites another.
void handOver(int script, int cabinet, int report)
{
    const int high[3] = {::fcntl(script, F_DUPFD, 64), ::fcntl(cabinet, F_DUPFD, 64), ::fcntl(report, F_DUPFD, 64)};
    const int fixed[3] = {kEngineScriptFd, kEngineCabinetFd, kEngineReportFd};
    for (int i = 0; i < 3; ++i) {
        if (high[i] < 0 || ::dup2(high[i], fixed[i]) < 0)
            ::_exit(127);
        ::close(high[i]);
    }
}

} // namespace

std::optional<QStringList> runEngineProcess(const QString &program, const package::PackageGate &gate,
                                            const QString &workingDirectory)
{
    if (!gate.unlocked())
        return std::nullopt;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return std::nullopt;
    const int script = gate.script().handle();
    const int cabinet = gate.cabinet().handle();
    const int report = pipe[1];

    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kEngineVariable, QString::fromStdString(gate.scriptPath()));
    environment.insert(kEngineCabinetVariable, QString::fromStdString(gate.cabinetName()));
    engine.setProcessEnvironment(environment);
    engine.setWorkingDirectory(workingDirectory);
    engine.setProcessChannelMode(QProcess::ForwardedChannels);
    engine.setProgram(program);
    engine.setChildProcessModifier([=] { handOver(script, cabinet, report); });

    // The report is read while the engine runs: a long one must not fill the pipe.
    std::string reported;
    std::thread reader;
    engine.start();
    const bool started = engine.waitForStarted(-1);
    ::close(pipe[1]);
    reader = std::thread([&reported, fd = pipe[0]] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                reported.append(buffer, static_cast<std::size_t>(got));
    });
    if (started) {
        // The end arrives as a signal through this loop, never before it runs.
        QEventLoop waiting;
        QObject::connect(&engine, &QProcess::finished, &waiting, &QEventLoop::quit);
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
        if (engine.state() != QProcess::NotRunning) // the loop was ended from outside
            engine.waitForFinished(-1);
    }
    reader.join();
    ::close(pipe[0]);
    if (!started || engine.exitStatus() != QProcess::NormalExit || engine.exitCode() != 0)
        return std::nullopt;
    QStringList directories;
    for (std::size_t start = 0; start < reported.size();) {
        const std::size_t end = reported.find('\0', start);
        if (end == std::string::npos)
            break;
        directories << QString::fromStdString(reported.substr(start, end - start));
        start = end + 1;
    }
    return directories;
}

} // namespace sarnith::setup
