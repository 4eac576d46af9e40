#include "setup/SetupSession.h"

#include "package/InstallPlan.h"
#include "package/Unlock.h"
#include "setup/EngineProcess.h"
#include "setup/PassPhraseDialog.h"
#include "setup/ReadmeWindow.h"
#include "setup/ReadyWindow.h"
#include "setup/SetupTexts.h"
#include "setup/TitleWindow.h"

namespace sarnith::setup {

SetupSession::SetupSession(const QString &packageDirectory, const QString &engineProgram)
    : FPackageDirectory(packageDirectory), FEngineProgram(engineProgram),
      FPackage(package::readPackageDescription(packageDirectory.toStdString())),
      FTitle(std::make_unique<TitleWindow>(QString::fromStdString(FPackage.title))), FMessages(FTitle.get()),
      FReadme(new ReadmeWindow(loadReadme(packageDirectory, QString::fromStdString(FPackage.readme)), FTitle.get())),
      FGate(new PassPhraseDialog(FPackage, packageDirectory.toStdString(), FMessages, FTitle.get())),
      FReady(new ReadyWindow(FTitle.get()))
{
    connect(FTitle.get(), &TitleWindow::firstShown, FGate, &SetupDialog::showModal);
    connect(FGate, &PassPhraseDialog::terminateRequested, this, &SetupSession::terminate);
    connect(FGate, &PassPhraseDialog::matched, FReadme, &SetupDialog::showModal);
    connect(FReadme, &ReadmeWindow::nextClicked, this, [this] {
        FReadme->done(QDialog::Accepted);
        FReady->showModal();
    });
    connect(FReadme, &ReadmeWindow::exitClicked, this, &SetupSession::terminate);
    connect(FReady, &ReadyWindow::nextClicked, this, &SetupSession::install);
}

SetupSession::~SetupSession() = default;

void SetupSession::start()
{
    FTitle->showMaximized();
}

QString SetupSession::installedDirectory() const
{
    try {
        return QString::fromStdString(package::joinInstallDirectory(package::installRoot(), FPackage.installDirectory));
    } catch (const package::InstallError &) {
        return QString::fromStdString(FPackage.installDirectory);
    }
}

void SetupSession::install()
{
    const QString script = QString::fromStdString(package::unlockedScriptPath(FPackageDirectory.toStdString(), FPackage));
    FTitle->setInstalling(true);
    const bool installed = runEngineProcess(FEngineProgram, script, FPackageDirectory);
    FTitle->setInstalling(false);
    if (!installed) {
        FMessages.error(kInstallError + QString::fromStdString(FPackage.description) + ".");
        return;
    }
    FMessages.information(QString(kCompleted) + "\n\n" + kInstalledTo + installedDirectory());
    terminate();
}

void SetupSession::terminate()
{
    FTerminated = true;
    emit terminateRequested();
}

} // namespace sarnith::setup
