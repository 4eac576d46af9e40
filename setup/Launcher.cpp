// SETUP.EXE, the program the end user runs in the package directory. One
// static program that runs on any machine: where a screen is available it
// starts the windows it carries, and where they cannot start (no display,
// no Qt on the machine) it runs the same steps as a dialogue in the terminal.
// It reads no command line: everything it knows comes from setup.ini in its
// current directory. Started with the engine variable set, it is the install
// engine for a decrypted setup script, with the windows' progress window
// where they start and progress lines otherwise.

#include "package/SetupProgramMark.h"
#include "platform/Signals.h"
#include "platform/Terminal.h"
#include "setup/EngineHandOver.h"
#include "setup/SetupRoles.h"
#include "setup/TerminalFlow.h"
#include "setup/WindowsStart.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#if defined(__ELF__)
// The mark by which a package's check knows this program for the setup
// program (package/SetupProgramMark.h); kept by the linker, though nothing reads it.
[[gnu::used, gnu::retain, gnu::section(".sarnith.setup")]] constexpr auto kSetupMark =
    std::to_array(sarnith::package::kSetupMark);
#endif

int main()
{
    sarnith::platform::openStandardDescriptors();
    // A write past a file size limit fails and is reported, as on a full disk.
    sarnith::platform::failWritesPastFileSizeLimit();

    if (sarnith::setup::windowsPossible())
        if (const auto status = sarnith::setup::runWindows())
            return *status;

    if (const char *script = std::getenv(sarnith::setup::kEngineVariable); script && *script)
        return sarnith::setup::runEngineWithConsole(script, stdout, stderr);
    std::error_code error;
    const std::string directory = std::filesystem::current_path(error).string();
    // Ctrl-C or a termination at any step still removes what setup made.
    const sarnith::platform::DialogueInterrupts interrupts;
    const auto end = sarnith::setup::runTerminalFlow(error ? "." : directory, interrupts);
    if (end == sarnith::setup::Interrupted)
        interrupts.endAsInterrupted();
    return end;
}
