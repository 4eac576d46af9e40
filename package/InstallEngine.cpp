#include "package/InstallEngine.h"

#include "platform/IoError.h"

#include <filesystem>
#include <system_error>

namespace sarnith::package {

std::vector<std::string> runInstall(const InstallPlan &plan, InstallReporter &reporter)
{
    std::vector<std::string> installed;
    for (const std::string &directory : plan.directories) {
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        if (error)
            throw InstallError("cannot create the directory " + directory + ": " + error.message(), directory);
    }
    std::uint64_t bytesDone = 0;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const InstallFile &file = plan.files[i];
        reporter.installing(file, i + 1, plan.files.size(), bytesDone, plan.totalBytes);
        const std::string target = file.target();
        try {
            plan.cabinets[file.cabinet].extract(file.entry, target);
        } catch (const cabinet::CabinetError &e) {
            std::string reason = e.what();
            if (reason.compare(0, target.size() + 2, target + ": ") == 0)
                reason.erase(0, target.size() + 2);
            throw InstallError("cannot install " + cabinet::printableName(target) + ": " + reason, target,
                                installed);
        }
        installed.push_back(target);
        bytesDone += file.size;
    }
    reporter.finished(installed);
    return installed;
}

std::vector<std::string> installScript(const std::string &scriptPath, InstallReporter &reporter)
{
    return runInstall(planInstall(scriptPath, installRoot()), reporter);
}

std::string installFailureText(const InstallError &error)
{
    std::string text = error.what();
    if (error.installed().empty()) {
        text += "\nNo file was installed.";
    } else {
        text += "\nInstalled before the failure, and kept:";
        for (const std::string &path : error.installed())
            text += "\n  " + cabinet::printableName(path);
    }
    return text;
}

} // namespace sarnith::package
