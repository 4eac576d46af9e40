#include "package/InstallConsole.h"

#include "platform/PrintableText.h"
#include "platform/Signals.h"

namespace sarnith::package {

void InstallConsole::installing(const std::string &target, std::size_t number, std::size_t count, std::uint64_t,
                                std::uint64_t)
{
    printMessage(FOut, "[%zu/%zu] %s\n", number, count, target.c_str());
}

void InstallConsole::finished(const std::vector<std::string> &installed)
{
    printMessage(FOut, "%zu file(s) installed.\n", installed.size());
}

bool InstallConsole::cancelled()
{
    return FInterrupts && FInterrupts->interrupted();
}

void printInstallFailure(const InstallError &error, std::FILE *err)
{
    printMessage(err, "%s\n", error.what());
    if (error.installed().empty()) {
        printMessage(err, "No file was installed.\n");
    } else {
        printMessage(err, "Installed before the failure, and kept:\n");
        for (const std::string &path : error.installed())
            printMessage(err, "  %s\n", path.c_str());
    }
}

int installWithConsole(const std::string &scriptPath, std::FILE *out, std::FILE *err,
                       const InterruptWatch *interrupts)
{
    InstallConsole console(out, interrupts);
    try {
        installScript(scriptPath, console);
        return 0;
    } catch (const InstallError &e) {
        std::fflush(out);
        printInstallFailure(e, err);
        return 1;
    }
}

} // namespace sarnith::package
