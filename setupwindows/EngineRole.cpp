#include "setupwindows/EngineRole.h"

#include "package/InstallConsole.h"
#include "setup/EngineHandOver.h"
#include "setupwindows/InstallProgressWindow.h"
#include "widgets/CentredDialog.h"
#include "widgets/Messages.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>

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
        QMetaObject::invokeMethod(
            FWindow,
            [=, window = FWindow] {
                if (window)
                    window->showFile(target, static_cast<int>(number), static_cast<int>(count), bytesDone, totalBytes);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<InstallProgressWindow> FWindow;
};

} // namespace

int runEngineRole(const QString &scriptPath)
{
    if (QGuiApplication::platformName() == "offscreen")
        return runEngineWithConsole(scriptPath.toStdString(), stdout, stderr);
    const EngineHandOver handed(scriptPath.toStdString());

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
    handed.report(*result);
    return 0;
}

} // namespace sarnith::setup
