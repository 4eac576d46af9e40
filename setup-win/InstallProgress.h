#pragma once

#include "package/InstallEngine.h"
#include "setup-win/DialogKit.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace sarnith::package {
class PackageGate;
}

namespace sarnith::setup {

// The install engine's window: the file being installed and a bar over the
// bytes of the whole installation, while the engine runs on a worker thread
// on what the gate unlocked. It cannot be closed half way: it ends when the
// engine does. Then result() or error() tells how it went.
class InstallProgressDialog : public ModalDialog, private package::InstallReporter {
public:
    explicit InstallProgressDialog(const package::PackageGate &gate);
    ~InstallProgressDialog() override;

    const std::optional<package::InstallResult> &result() const { return FResult; }
    const std::optional<package::InstallError> &error() const { return FError; }

private:
    HWND create() override;
    void command(int id, int code) override;

    // The engine's reports, on the worker thread: kept under the lock and
    // shown by the window's thread when the message posted for them comes.
    void installing(const std::string &target, std::size_t number, std::size_t count, std::uint64_t bytesDone,
                    std::uint64_t totalBytes) override;
    void progress(std::uint64_t bytesDone, std::uint64_t totalBytes) override;
    void finished(const std::vector<std::string> &installed) override;
    void post(int id);
    void show();

    const package::PackageGate &FGate;
    HWND FFile = nullptr;
    HWND FBar = nullptr;
    std::thread FWorker;

    // What the window shows, as the engine last reported it.
    struct Shown {
        std::string target;
        std::size_t number = 0, count = 0;
        std::uint64_t bytesDone = 0, totalBytes = 0;
    };
    std::mutex FLock;
    bool FPosted = false;
    Shown FShown;

    std::optional<package::InstallResult> FResult;
    std::optional<package::InstallError> FError;
};

} // namespace sarnith::setup
