#include "utilities/Organiser.h"

#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/Move.h"
#include "utilities/FileIterator.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace sarnith::utilities {

bool isCabinetName(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find(platform::kPathSeparator, dot) != std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot);
    constexpr std::string_view wanted = ".CAB";
    if (extension.size() != wanted.size())
        return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const char c = extension[i];
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != wanted[i])
            return false;
    }
    return true;
}

void findCabinets(const std::string &root, const std::function<void(const FoundCabinet &cabinet)> &found,
                  const std::function<void(const std::string &folder, int error)> &unreadable)
{
    TFileIterator iterator;
    iterator.SetOptions({fiPath, fiRecurseFolders});
    iterator.SetRootFolder(root);
    iterator.OnAddFileQuery = [](platform::TComponent *, const std::string &name, const TFileInfo &, bool &canAdd) {
        canAdd = isCabinetName(name);
    };
    FoundCabinet cabinet;
    iterator.OnAddFile = [&found, &cabinet, &iterator](platform::TComponent *, const std::string &name,
                                                       const TFileInfo &) {
        cabinet.path = name;
        cabinet.folder = iterator.currentFolder();
        found(cabinet);
    };
    if (unreadable)
        iterator.OnFolderError = [&unreadable](platform::TComponent *, const std::string &folder, int error) {
            unreadable(folder, error);
        };
    iterator.Iterate();
}

std::string organiseTarget(const std::string &directory, const std::string &source)
{
    return directory + platform::kPathSeparator + platform::fileNamePart(source);
}

Organiser::Organiser(const std::string &directory) : FDirectory(directory)
{
    try {
        FTarget = platform::openFolder(directory.empty() ? std::string(1, platform::kPathSeparator) : directory);
    } catch (const platform::IoError &e) {
        FTargetError = e.code();
    }
}

MoveOutcome Organiser::move(const FoundCabinet &cabinet, const std::function<bool()> &cancelled)
{
    MoveOutcome outcome{cabinet.path, organiseTarget(FDirectory, cabinet.path), FTargetError};
    if (outcome.error)
        return outcome;
    try {
        const std::string name = platform::fileNamePart(cabinet.path);
        const platform::Directory source = platform::openFolder(platform::directoryPart(cabinet.path), cabinet.folder);
        outcome.sourceKept = platform::moveFileNoReplace(source, name, FTarget, name, cancelled)
                             == platform::MoveResult::CopiedSourceChanged;
    } catch (const platform::IoError &e) {
        outcome.error = e.code();
    }
    return outcome;
}

std::string moveErrorText(int error)
{
    if (error == ESTALE)
        return "the folder is not the one searched any more";
    return platform::errnoText(error);
}

std::string stayedText(const MoveOutcome &outcome)
{
    if (outcome.sourceKept)
        return "it changed while it was copied (still being written?); the copy is kept too";
    return moveErrorText(outcome.error);
}

bool holdsUserFiles(std::string_view type, std::string_view mountPoint)
{
    static constexpr std::array<std::string_view, 24> kernelOwn = {
        "autofs",     "binfmt_misc", "bpf",       "cgroup",    "cgroup2", "configfs", "debugfs", "devpts",
        "devtmpfs",   "efivarfs",    "fusectl",   "hugetlbfs", "mqueue",  "nsfs",     "proc",    "pstore",
        "rpc_pipefs", "securityfs",  "selinuxfs", "sysfs",     "tracefs", "nfsd",     "rootfs",  "ramfs",
    };
    if (std::find(kernelOwn.begin(), kernelOwn.end(), type) != kernelOwn.end())
        return false;
    auto within = [mountPoint](std::string_view folder) {
        return mountPoint.substr(0, folder.size()) == folder
               && (mountPoint.size() == folder.size() || mountPoint[folder.size()] == '/');
    };
    // Removable media are mounted below /run/media on some systems.
    if (within("/run/media"))
        return true;
    return !within("/proc") && !within("/sys") && !within("/dev") && !within("/run");
}

} // namespace sarnith::utilities
