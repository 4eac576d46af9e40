#include "package/InstallPlan.h"

#include "cabinet/Extraction.h"
#include "package/InstallScript.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/UserAccount.h"
#include "platform/Utf8.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>

namespace sarnith::package {

namespace {

constexpr int kInstallRootId = 30;

std::string quoted(const std::string &name)
{
    return "\"" + cabinet::printableName(name) + "\"";
}

std::string where(const InstallScriptLine &line)
{
    return "line " + std::to_string(line.number) + ": ";
}

std::string readScript(const std::string &path)
{
    try {
        File file = File::openExisting(path, File::Access::Read);
        std::string text(file.size(), '\0');
        text.resize(file.read(text.data(), text.size()));
        return text;
    } catch (const EInOutError &e) {
        throw InstallError("cannot read the setup script " + path + ": " + e.what(), path);
    }
}

// The text of a script in the system's 8-bit code page as UTF-8, the
// encoding of the names the cabinet reader gives.
std::string asUtf8(std::string text)
{
    return isValidUtf8(text) ? text : latin1ToUtf8(text);
}

class Planner {
public:
    Planner(const std::string &scriptPath, const std::string &root)
        : FScript(InstallScript::parse(asUtf8(readScript(scriptPath)))),
          FScriptDirectory(directoryPart(scriptPath)), FRoot(root)
    {
    }

    InstallPlan plan()
    {
        if (!FScript.section("DefaultInstall"))
            throw InstallError("the setup script has no [DefaultInstall] section");
        for (const InstallScriptLine *line : FScript.lines("DefaultInstall", "CopyFiles"))
            for (const std::string &name : line->fields)
                if (!name.empty())
                    copyFiles(name, *line);
        return std::move(FPlan);
    }

private:
    void copyFiles(const std::string &name, const InstallScriptLine &line)
    {
        if (name.front() == '@') { // a single file straight from CopyFiles
            addFile(name.substr(1), name.substr(1), destination(name), line);
            return;
        }
        const InstallScriptSection *section = FScript.section(name);
        if (!section)
            throw InstallError(where(line) + "CopyFiles names the section [" + name + "], which the script lacks");
        const std::string directory = destination(name);
        for (const InstallScriptLine &fileLine : section->lines) {
            // "name" or "name, source name[, ...]"; a key is not expected here.
            const std::string installed = fileLine.key.empty() ? fileLine.value() : fileLine.key;
            const std::string source = fileLine.field(1).empty() ? installed : fileLine.field(1);
            addFile(installed, source, directory, fileLine);
        }
    }

    // Where the files of section `name` go: its [DestinationDirs] entry, or DefaultDestDir.
    std::string destination(const std::string &name)
    {
        auto entries = FScript.lines("DestinationDirs", name.front() == '@' ? "DefaultDestDir" : name);
        if (entries.empty())
            entries = FScript.lines("DestinationDirs", "DefaultDestDir");
        if (entries.empty())
            throw InstallError("[DestinationDirs] names no directory for " + name + " and has no DefaultDestDir");
        const InstallScriptLine &line = *entries.front();
        const std::string id = line.value();
        int value = -1;
        auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
        if (error != std::errc() || end != id.data() + id.size() || value != kInstallRootId)
            throw InstallError(where(line) + "the directory id \"" + id + "\" is not supported: only "
                                + std::to_string(kInstallRootId) + ", the install root, is");
        std::string directory;
        try {
            directory = joinInstallDirectory(FRoot, line.field(1));
        } catch (const InstallError &e) {
            throw InstallError(where(line) + e.what());
        }
        bool known = false;
        for (const std::string &d : FPlan.directories)
            known = known || d == directory;
        if (!known)
            FPlan.directories.push_back(directory);
        return directory;
    }

    void addFile(const std::string &name, const std::string &source, const std::string &directory,
                 const InstallScriptLine &line)
    {
        if (!isBareFileName(name) || !isBareFileName(source))
            throw InstallError(where(line) + "the file name " + quoted(!isBareFileName(name) ? name : source)
                                    + " is not a bare file name; files are only installed into their directory",
                                name);
        const std::size_t cabinetIndex = cabinetOf(source, line);
        const cabinet::CabinetReader &reader = FPlan.cabinets[cabinetIndex];
        const std::optional<std::size_t> found = cabinet::findEntry(reader, source);
        if (!found)
            throw InstallError(quoted(source) + " is not in the cabinet " + reader.path(), source);
        const std::uint32_t size = reader.entries()[*found].size;
        FPlan.files.push_back({name, source, cabinetIndex, *found, size, directory});
        FPlan.totalBytes += size;
    }

    // The cabinet that holds `source`: its disk in [SourceDisksFiles], that
    // disk's cabinet in [SourceDisksNames], opened beside the script.
    std::size_t cabinetOf(const std::string &source, const InstallScriptLine &line)
    {
        auto files = FScript.lines("SourceDisksFiles", source);
        if (files.empty())
            throw InstallError(where(line) + quoted(source) + " is not listed in [SourceDisksFiles]", source);
        const std::string disk = files.front()->value();
        auto disks = FScript.lines("SourceDisksNames", disk);
        if (disks.empty())
            throw InstallError(where(*files.front()) + "the disk \"" + disk + "\" of " + quoted(source)
                                    + " is not in [SourceDisksNames]",
                                source);
        const std::string cabinetName = disks.front()->field(1);
        if (!isBareFileName(cabinetName))
            throw InstallError(where(*disks.front()) + "the cabinet of disk \"" + disk
                                + "\" must be a bare file name beside the script, not " + quoted(cabinetName));
        const std::string path = FScriptDirectory + cabinetName;
        if (auto known = FCabinets.find(path); known != FCabinets.end())
            return known->second;
        try {
            FPlan.cabinets.push_back(cabinet::CabinetReader::open(path));
        } catch (const cabinet::CabinetError &e) {
            throw InstallError(std::string("cannot read the cabinet: ") + e.what(), path);
        }
        return FCabinets[path] = FPlan.cabinets.size() - 1;
    }

    InstallScript FScript;
    std::string FScriptDirectory;
    std::string FRoot;
    std::map<std::string, std::size_t> FCabinets;
    InstallPlan FPlan;
};

} // namespace

InstallError::InstallError(const std::string &message, std::string file, std::vector<std::string> installed)
    : std::runtime_error(message), FFile(std::move(file)), FInstalled(std::move(installed))
{
}

InstallPlan planInstall(const std::string &scriptPath, const std::string &root)
{
    return Planner(scriptPath, root).plan();
}

std::string installRoot()
{
    if (const char *destDir = std::getenv("DESTDIR"); destDir && *destDir)
        return destDir;
    if (runningAsAdministrator())
        return "/";
    std::string home = homeDirectory();
    if (home.empty())
        throw InstallError("no home directory to install into (HOME is not set)");
    return home;
}

std::string InstallFile::target() const
{
    return directory + kPathSeparator + name;
}

std::string joinInstallDirectory(const std::string &root, const std::string &directory)
{
    std::string result = root;
    while (result.size() > 1 && result.back() == kPathSeparator)
        result.pop_back();
    std::size_t start = 0;
    while (start <= directory.size()) {
        std::size_t end = directory.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = directory.size();
        const std::string part = directory.substr(start, end - start);
        if (part == "..")
            throw InstallError("the install directory \"" + directory + "\" climbs out of the install root with \"..\"");
        if (!part.empty() && part != ".") {
            if (result.empty() || result.back() != kPathSeparator)
                result += kPathSeparator;
            result += part;
        }
        start = end + 1;
    }
    return result;
}

} // namespace sarnith::package
