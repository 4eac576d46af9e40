#include "setupwindows/SetupSession.h"

#include "package/InstallEngine.h"
#include "setup/SetupTexts.h"
#include "setupwindows/EngineProcess.h"
#include "setupwindows/PassPhraseDialog.h"
#include "setupwindows/ReadmeWindow.h"
#include "setupwindows/ReadyWindow.h"
#include "setupwindows/TitleWindow.h"

namespace sarnith::setup {

SetupSession::SetupSession(const QString &packageDirectory, const QString &engineProgram)
    : FPackageDirectory(packageDirectory), FEngineProgram(engineProgram),
      FPackage(package::readPackageDescription(packageDirectory.toStdString())),
      FGate(packageDirectory.toStdString(), FPackage),
      FTitle(std::make_unique<TitleWindow>(QString::fromStdString(FPackage.title))), FMessages(FTitle.get()),
      FReadme(new ReadmeWindow(loadReadme(packageDirectory, QString::fromStdString(FPackage.readme)), FTitle.get())),
      FPassPhrase(new PassPhraseDialog(FGate, FMessages, FTitle.get())), FReady(new ReadyWindow(FTitle.get()))
{
    connect(FTitle.get(), &TitleWindow::firstShown, FPassPhrase, &SetupDialog::showModal);
    connect(FPassPhrase, &PassPhraseDialog::terminateRequested, this, &SetupSession::terminate);
    connect(FPassPhrase, &PassPhraseDialog::matched, FReadme, &SetupDialog::showModal);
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

void SetupSession::install()
{
    FTitle->setInstalling(true);
    const std::optional<QStringList> directories = runEngineProcess(FEngineProgram, FGate, FPackageDirectory);
    FTitle->setInstalling(false);
    if (!directories) {
        FMessages.error(kInstallError + QString::fromStdString(FPackage.description) + ".");
        return;
    }
    FInstalledDirectories = *directories;
    std::vector<std::string> where;
    for (const QString &directory : *directories)
        where.push_back(directory.toStdString());
    FMessages.information(QString(kCompleted) + "\n\n" + kInstalledTo
                          + QString::fromStdString(package::installedLocation(where)));
    terminate();
}

void SetupSession::terminate()
{
    FTerminated = true;
    emit terminateRequested();
}

} // namespace sarnith::setup
