#include "setup/EngineHandOver.h"

#include "package/InstallConsole.h"
#include "setup/SetupRoles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace sarnith::setup {

namespace {

bool isRegularDescriptor(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

EngineHandOver::EngineHandOver(const std::string &scriptPath) : FScriptPath(scriptPath)
{
    const char *cabinetName = std::getenv(kEngineCabinetVariable);
    FByDescriptor = cabinetName != nullptr;
    if (FByDescriptor && isRegularDescriptor(kEngineScriptFd) && isRegularDescriptor(kEngineCabinetFd)) {
        FScript = platform::File::adopt(kEngineScriptFd, scriptPath);
        FCabinet = platform::File::adopt(kEngineCabinetFd, cabinetName);
        FCabinetName = platform::fileNamePart(FCabinet.path());
    }
}

package::InstallResult EngineHandOver::install(package::InstallReporter &reporter) const
{
    if (!FByDescriptor)
        return package::installScript(FScriptPath, reporter);
    if (!FScript.isOpen())
        throw package::InstallError("setup's install engine was started without its package");
    return package::installOpen(FScript, FCabinetName, FCabinet, reporter);
}

void EngineHandOver::report(const package::InstallResult &result) const
{
    if (!FByDescriptor)
        return;
    std::string text;
    for (const std::string &directory : result.directories)
        text += directory + '\0';
    // A report cut short reads as no directory for the part that is missing.
    int error = 0;
    platform::writeFully(kEngineReportFd, text.data(), text.size(), error);
    ::close(kEngineReportFd);
}

int runEngineWithConsole(const std::string &scriptPath, std::FILE *out, std::FILE *err)
{
    const EngineHandOver handed(scriptPath);
    package::InstallConsole console(out);
    try {
        handed.report(handed.install(console));
        return 0;
    } catch (const package::InstallError &e) {
        std::fflush(out);
        package::printInstallFailure(e, err);
        return 1;
    }
}

} // namespace sarnith::setup
