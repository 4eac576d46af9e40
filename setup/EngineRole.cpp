#include "setup/EngineRole.h"

#include "package/InstallConsole.h"
#include "platform/File.h"
#include "setup/EngineProcess.h"
#include "setup/InstallProgressWindow.h"
#include "widgets/CentredDialog.h"
#include "widgets/Messages.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <thread>

namespace sarnith::setup {

namespace {

// Runs on the worker thread: prints each file and hands it to the window.
class WindowReporter : public package::InstallConsole {
public:
    explicit WindowReporter(InstallProgressWindow &window) : InstallConsole(stdout), FWindow(&window) {}

    void installing(const std::string &path, std::size_t number, std::size_t count, std::uint64_t bytesDone,
                    std::uint64_t totalBytes) override
    {
        InstallConsole::installing(path, number, count, bytesDone, totalBytes);
        const QString target = QString::fromStdString(path);
        QMetaObject::invokeMethod(FWindow, [=, window = FWindow] {
            if (window)
                window->showFile(target, static_cast<int>(number), static_cast<int>(count), bytesDone,
                                 totalBytes);
        }, Qt::QueuedConnection);
    }

private:
    QPointer<InstallProgressWindow> FWindow;
};

// What the caller handed over: the script and the cabinet, open. Started by
// hand without them, the engine installs the script at its path, its cabinet
// beside it, as "sarnith-cli install" does.
struct HandedOver {
    std::string scriptPath;
    bool byDescriptor = false;
    File script;
    File cabinet;
    std::string cabinetName;

    explicit HandedOver(const std::string &path) : scriptPath(path)
    {
        byDescriptor = qEnvironmentVariableIsSet(kEngineCabinetVariable);
        if (byDescriptor && isRegularDescriptor(kEngineScriptFd) && isRegularDescriptor(kEngineCabinetFd)) {
            script = File::adopt(kEngineScriptFd, path);
            cabinet = File::adopt(kEngineCabinetFd, qEnvironmentVariable(kEngineCabinetVariable).toStdString());
            cabinetName = fileNamePart(cabinet.path());
        }
    }

    static bool isRegularDescriptor(int fd)
    {
        struct stat st;
        return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    }

    package::InstallResult install(package::InstallReporter &reporter) const
    {
        if (!byDescriptor)
            return package::installScript(scriptPath, reporter);
        if (!script.isOpen())
            throw package::InstallError("setup's install engine was started without its package");
        return package::installOpen(script, cabinetName, cabinet, reporter);
    }
};

// Tells the caller where the files went: each directory ended by a zero byte.
void report(const HandedOver &handed, const package::InstallResult &result)
{
    if (!handed.byDescriptor)
        return;
    std::string text;
    for (const std::string &directory : result.directories)
        text += directory + '\0';
    const char *data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(kEngineReportFd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(kEngineReportFd);
}

} // namespace

int runEngineRole(const QString &scriptPath)
{
    const HandedOver handed(scriptPath.toStdString());
    if (QGuiApplication::platformName() == "offscreen") {
        package::InstallConsole console(stdout);
        try {
            report(handed, handed.install(console));
            return 0;
        } catch (const package::InstallError &e) {
            std::fflush(stdout);
            package::printInstallFailure(e, stderr);
            return 1;
        }
    }

    InstallProgressWindow window;
    window.show();
    widgets::centreOnScreen(window);
    WindowReporter reporter(window);
    std::optional<QString> failure;
    std::optional<package::InstallResult> result;
    // Not the application's quit: that asks every window to close, and the
    // progress window refuses while files are being written.
    QEventLoop running;
    std::thread worker([&] {
        try {
            result = handed.install(reporter);
        } catch (const package::InstallError &e) {
            package::printInstallFailure(e, stderr);
            failure = QString::fromStdString(package::installFailureText(e));
        }
        QMetaObject::invokeMethod(&running, &QEventLoop::quit, Qt::QueuedConnection);
    });
    running.exec();
    worker.join();
    if (failure) {
        widgets::Messages(&window).error(*failure);
        return 1;
    }
    report(handed, *result);
    return 0;
}

} // namespace sarnith::setup
