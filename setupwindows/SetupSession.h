#pragma once

#include "package/PackageDescription.h"
#include "package/Unlock.h"
#include "widgets/Messages.h"

#include <QObject>
#include <QString>
#include <QStringList>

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
    PassPhraseDialog &passPhraseDialog() const { return *FPassPhrase; }
    ReadyWindow &readyWindow() const { return *FReady; }
    bool terminated() const { return FTerminated; }

    // The gate: what it unlocked, and where it wrote the decrypted files.
    package::PackageGate &gate() { return FGate; }
    // Where the last successful installation put the files, as the engine
    // reported them.
    const QStringList &installedDirectories() const { return FInstalledDirectories; }

signals:
    // Setup ends: Cancel, Exit, a wrong pass phrase or a finished installation.
    void terminateRequested();

private:
    void install();
    void terminate();

    QString FPackageDirectory;
    QString FEngineProgram;
    package::PackageDescription FPackage;
    package::PackageGate FGate;
    QStringList FInstalledDirectories;
    std::unique_ptr<TitleWindow> FTitle;
    widgets::Messages FMessages;
    ReadmeWindow *FReadme;
    PassPhraseDialog *FPassPhrase;
    ReadyWindow *FReady;
    bool FTerminated = false;
};

} // namespace sarnith::setup
