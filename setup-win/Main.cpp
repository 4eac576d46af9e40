// SETUP.EXE for Windows: the package in the current folder, its title window,
// the gate, the readme and the ready window, drawn with the Win32 API.

#include "package/PackageDescription.h"
#include "package/Unlock.h"
#include "setup-win/DialogKit.h"
#include "setup-win/SetupDialogs.h"
#include "setup-win/TitleWindow.h"
#include "setup/SetupTexts.h"

#include <commctrl.h>

namespace sarnith::setup {

namespace {

// One run: setup.ini and the readme read once, at start, from the package
// folder; the windows shown in their order from the title window's loop.
class Session {
public:
    Session()
        : FPackage(package::readPackageDescription(kPackageDirectory)), FGate(kPackageDirectory, FPackage),
          FReadme(readmeText(kPackageDirectory, FPackage)),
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
        // This program carries no install engine yet: the install cannot start.
        errorBox(FTitle.handle(), kInstallError + FPackage.description + ".");
        FGate.removeDecrypted();
    }

    package::PackageDescription FPackage;
    package::PackageGate FGate;
    std::wstring FReadme;
    TitleWindow FTitle;
};

} // namespace

} // namespace sarnith::setup

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    sarnith::setup::Session session;
    return session.exec();
}
