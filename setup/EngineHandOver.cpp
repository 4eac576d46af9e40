#include "setup/EngineHandOver.h"

#include "package/InstallConsole.h"
#include "setup/SetupRoles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
        FScript = File::adopt(kEngineScriptFd, scriptPath);
        FCabinet = File::adopt(kEngineCabinetFd, cabinetName);
        FCabinetName = fileNamePart(FCabinet.path());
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
    const char *data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(kEngineReportFd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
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
