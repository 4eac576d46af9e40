#include "setup/EngineRole.h"

#include "package/InstallConsole.h"
#include "setup/InstallProgressWindow.h"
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

    void installing(const package::InstallFile &file, std::size_t number, std::size_t count,
                    std::uint64_t bytesDone, std::uint64_t totalBytes) override
    {
        InstallConsole::installing(file, number, count, bytesDone, totalBytes);
        const QString target = QString::fromStdString(file.target());
        QMetaObject::invokeMethod(FWindow, [=, window = FWindow] {
            if (window)
                window->showFile(target, static_cast<int>(number), static_cast<int>(count), bytesDone,
                                 totalBytes);
        }, Qt::QueuedConnection);
    }

private:
    QPointer<InstallProgressWindow> FWindow;
};

} // namespace

int runEngineRole(const QString &scriptPath)
{
    const std::string script = scriptPath.toStdString();
    if (QGuiApplication::platformName() == "offscreen")
        return package::installWithConsole(script, stdout, stderr);

    InstallProgressWindow window;
    window.show();
    widgets::centreOnScreen(window);
    WindowReporter reporter(window);
    std::optional<QString> failure;
    // Not the application's quit: that asks every window to close, and the
    // progress window refuses while files are being written.
    QEventLoop running;
    std::thread worker([&] {
        try {
            package::installScript(script, reporter);
        } catch (const package::InstallError &e) {
            const std::string text = package::installFailureText(e);
            std::fprintf(stderr, "%s\n", text.c_str());
            failure = QString::fromStdString(text);
        }
        QMetaObject::invokeMethod(&running, &QEventLoop::quit, Qt::QueuedConnection);
    });
    running.exec();
    worker.join();
    if (failure) {
        widgets::Messages(&window).error(*failure);
        return 1;
    }
    return 0;
}

} // namespace sarnith::setup
