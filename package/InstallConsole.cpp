#include "package/InstallConsole.h"

#include "platform/PrintableText.h"
#include "platform/Signals.h"

namespace sarnith::package {

void InstallConsole::installing(const std::string &target, std::size_t number, std::size_t count, std::uint64_t,
                                std::uint64_t)
{
    platform::printMessage(FOut, "[%zu/%zu] %s\n", number, count, target.c_str());
}

void InstallConsole::finished(const std::vector<std::string> &installed)
{
    platform::printMessage(FOut, "%zu file(s) installed.\n", installed.size());
}

bool InstallConsole::cancelled()
{
    return FInterrupts && FInterrupts->interrupted();
}

void printInstallFailure(const InstallError &error, std::FILE *err)
{
    platform::printMessage(err, "%s\n", error.what());
    if (error.installed().empty()) {
        platform::printMessage(err, "No file was installed.\n");
    } else {
        platform::printMessage(err, "Installed before the failure, and kept:\n");
        for (const std::string &path : error.installed())
            platform::printMessage(err, "  %s\n", path.c_str());
    }
}

int installWithConsole(const std::string &scriptPath, std::FILE *out, std::FILE *err,
                       const platform::InterruptWatch *interrupts)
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
