#include "setup-win/InstallProgress.h"

#include "package/Unlock.h"
#include "setup/SetupTexts.h"

#include <commctrl.h>

namespace sarnith::setup {

namespace {

constexpr int kBarSteps = 1000;
// Commands the worker posts to the window.
constexpr int kShowProgress = 200;
constexpr int kEngineDone = 201;

} // namespace

InstallProgressDialog::InstallProgressDialog(const package::PackageGate &gate) : ModalDialog(384, 104), FGate(gate) {}

InstallProgressDialog::~InstallProgressDialog()
{
    if (FWorker.joinable())
        FWorker.join();
}

HWND InstallProgressDialog::create()
{
    SetWindowTextW(window(), wide(kApplicationTitle).c_str());
    label("Installing files...", 12, 12, clientWidth() - 24, 18);
    // The static control shortens a long path in its middle by itself.
    FFile = control(L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS | SS_NOPREFIX, 0, 12, 38,
                    clientWidth() - 24, 18, -1);
    FBar = control(PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 12, 68, clientWidth() - 24, 20, -1);
    SendMessageW(FBar, PBM_SETRANGE32, 0, kBarSteps);
    FWorker = std::thread([this] {
        try {
            FResult = package::installUnlocked(FGate, *this);
        } catch (const package::InstallError &e) {
            FError = e;
        } catch (const std::exception &e) {
            FError = package::InstallError(e.what());
        }
        post(kEngineDone);
    });
    return FBar;
}

void InstallProgressDialog::post(int id)
{
    if (id == kShowProgress) {
        // One message on its way is enough: it shows the latest state.
        const std::lock_guard<std::mutex> hold(FLock);
        if (FPosted)
            return;
        FPosted = true;
    }
    PostMessageW(window(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void InstallProgressDialog::installing(const std::string &target, std::size_t number, std::size_t count,
                                       std::uint64_t bytesDone, std::uint64_t totalBytes)
{
    {
        const std::lock_guard<std::mutex> hold(FLock);
        FShown = {target, number, count, bytesDone, totalBytes};
    }
    post(kShowProgress);
}

void InstallProgressDialog::progress(std::uint64_t bytesDone, std::uint64_t totalBytes)
{
    {
        const std::lock_guard<std::mutex> hold(FLock);
        FShown.bytesDone = bytesDone;
        FShown.totalBytes = totalBytes;
    }
    post(kShowProgress);
}

void InstallProgressDialog::finished(const std::vector<std::string> &)
{
    {
        const std::lock_guard<std::mutex> hold(FLock);
        FShown.bytesDone = FShown.totalBytes;
    }
    post(kShowProgress);
}

void InstallProgressDialog::show()
{
    Shown now;
    {
        const std::lock_guard<std::mutex> hold(FLock);
        FPosted = false;
        now = FShown;
    }
    if (now.count)
        SetWindowTextW(
            FFile,
            wide(now.target + " (" + std::to_string(now.number) + " of " + std::to_string(now.count) + ")").c_str());
    const std::uint64_t step =
        now.totalBytes ? std::min(now.bytesDone, now.totalBytes) * kBarSteps / now.totalBytes : 0;
    SendMessageW(FBar, PBM_SETPOS, static_cast<WPARAM>(step), 0);
}

void InstallProgressDialog::command(int id, int)
{
    switch (id) {
    case kShowProgress:
        show();
        break;
    case kEngineDone:
        FWorker.join();
        show();
        end(FResult ? IDOK : IDABORT);
        break;
    default:
        // Stopping half way would leave an installation nobody asked for:
        // Escape and the like change nothing.
        break;
    }
}

} // namespace sarnith::setup
