// SETUP.EXE for Windows: the package in the current folder, its title window,
// the gate, the readme, the ready window and the install's progress, drawn
// with the Win32 API; with its input redirected, the terminal's dialogue.

#include "package/PackageDescription.h"
#include "package/Unlock.h"
#include "platform/Terminal.h"
#include "setup-win/DialogKit.h"
#include "setup-win/InstallProgress.h"
#include "setup-win/SetupDialogs.h"
#include "setup-win/TitleWindow.h"
#include "setup/SetupTexts.h"
#include "setup/TerminalFlow.h"

#include <cstdio>

#include <commctrl.h>

namespace sarnith::setup {

namespace {

// One run: setup.ini and the readme read once, at start, from the package
// folder; the windows shown in their order from the title window's loop.
class Session {
public:
    Session()
        : FPackage(package::readPackageDescription(kPackageDirectory)), FGate(kPackageDirectory, FPackage),
          FReadme(readmeBoxText(kPackageDirectory, FPackage)),
          FTitle(
              wide(FPackage.title), [this] { run(); }, [this] { FGate.removeDecrypted(); })
    {
    }

    int exec() { return FTitle.run(); }

private:
    static constexpr char kPackageDirectory[] = ".";

    void run()
    {
        GateDialog gate(FGate);
        if (gate.run(FTitle.handle()) != GateDialog::Matched)
            return FTitle.close();
        ReadmeDialog readme(FReadme);
        if (readme.run(FTitle.handle()) != ReadmeDialog::NextChosen)
            return FTitle.close();
        ReadyDialog ready;
        if (ready.run(FTitle.handle()) != ReadyDialog::NextChosen)
            return; // only the title window remains; closing it ends setup
        install();
    }

    void install()
    {
        InstallProgressDialog progress(FGate);
        progress.run(FTitle.handle());
        if (!progress.result()) {
            if (progress.error())
                errorBox(FTitle.handle(), package::installFailureText(*progress.error()));
            errorBox(FTitle.handle(), kInstallError + FPackage.description + ".");
            FGate.removeDecrypted();
            return; // only the title window remains; closing it ends setup
        }
        FGate.removeDecrypted();
        informationBox(FTitle.handle(), std::string(kCompleted) + "\n\n" + kInstalledTo
                                            + package::installedLocation(progress.result()->directories));
        FTitle.close();
    }

    package::PackageDescription FPackage;
    package::PackageGate FGate;
    std::wstring FReadme;
    TitleWindow FTitle;
};

} // namespace

// A window program has no console of its own, but the handles it was
// started with are its standard handles all the same: a pipe or a file on
// standard input means answers written down beforehand.
bool scriptedInput()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(input);
    return type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK;
}

int runScripted()
{
    const platform::DialogueInterrupts interrupts;
    const TerminalEnd end = runTerminalFlow(".", interrupts);
    std::fflush(stdout);
    std::fflush(stderr);
    if (end == Interrupted)
        interrupts.endAsInterrupted();
    return end;
}

} // namespace sarnith::setup

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Started with its input from a pipe or a file (a scripted install), it
    // runs the terminal's dialogue on its standard handles, no windows.
    if (sarnith::setup::scriptedInput())
        return sarnith::setup::runScripted();
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    sarnith::setup::Session session;
    return session.exec();
}
