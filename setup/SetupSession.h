#pragma once

#include "package/PackageDescription.h"
#include "widgets/Messages.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace sarnith::setup {

class TitleWindow;
class ReadmeWindow;
class PassPhraseDialog;
class ReadyWindow;

// One run of setup in its window role: setup.ini and the readme read once
// from the package directory, the four windows created in their order and
// chained: title window, gate, readme, ready window, then the install engine.
class SetupSession : public QObject {
    Q_OBJECT
public:
    // `engineProgram` is the program started in its engine role: setup itself.
    SetupSession(const QString &packageDirectory, const QString &engineProgram);
    ~SetupSession() override;

    // Shows the title window maximized; the gate follows when it is on screen.
    void start();

    const package::PackageDescription &package() const { return FPackage; }
    widgets::Messages &messages() { return FMessages; }
    TitleWindow &titleWindow() const { return *FTitle; }
    ReadmeWindow &readmeWindow() const { return *FReadme; }
    PassPhraseDialog &passPhraseDialog() const { return *FGate; }
    ReadyWindow &readyWindow() const { return *FReady; }
    bool terminated() const { return FTerminated; }

    // Where a successful installation put the files: the install root joined
    // with the install directory of setup.ini.
    QString installedDirectory() const;

signals:
    // Setup ends: Cancel, Exit, a wrong pass phrase or a finished installation.
    void terminateRequested();

private:
    void install();
    void terminate();

    QString FPackageDirectory;
    QString FEngineProgram;
    package::PackageDescription FPackage;
    std::unique_ptr<TitleWindow> FTitle;
    widgets::Messages FMessages;
    ReadmeWindow *FReadme;
    PassPhraseDialog *FGate;
    ReadyWindow *FReady;
    bool FTerminated = false;
};

} // namespace sarnith::setup
