#include "package/InstallConsole.h"

namespace sarnith::package {

void InstallConsole::installing(const InstallFile &file, std::size_t number, std::size_t count, std::uint64_t,
                                std::uint64_t)
{
    std::fprintf(FOut, "[%zu/%zu] %s\n", number, count, cabinet::printableName(file.target()).c_str());
    std::fflush(FOut);
}

void InstallConsole::finished(const std::vector<std::string> &installed)
{
    std::fprintf(FOut, "%zu file(s) installed.\n", installed.size());
    std::fflush(FOut);
}

int installWithConsole(const std::string &scriptPath, std::FILE *out, std::FILE *err)
{
    InstallConsole console(out);
    try {
        installScript(scriptPath, console);
        return 0;
    } catch (const InstallError &e) {
        std::fflush(out);
        std::fprintf(err, "%s\n", installFailureText(e).c_str());
        return 1;
    }
}

} // namespace sarnith::package
