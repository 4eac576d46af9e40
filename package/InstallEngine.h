#pragma once

#include "package/InstallPlan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sarnith::package {

// What an installation tells its window or terminal as it goes.
class InstallReporter {
public:
    virtual ~InstallReporter() = default;
    // File `number` of `count` is about to be written; `bytesDone` of
    // `totalBytes` are in place before it.
    virtual void installing(const InstallFile &file, std::size_t number, std::size_t count,
                            std::uint64_t bytesDone, std::uint64_t totalBytes) = 0;
    // Everything is in place.
    virtual void finished(const std::vector<std::string> &installed) = 0;
};

// Writes the files of `plan`, each through a new file in its directory that
// is renamed into place only when complete: an existing file or symbolic link
// at the target is replaced, never written through, and no half-written file
// is ever left under a final name. Times and the read-only attribute come from
// the cabinet. Returns the installed paths; on a failure throws InstallError
// naming the file, with the files installed before it, which stay.
std::vector<std::string> runInstall(const InstallPlan &plan, InstallReporter &reporter);

// Plans and runs the [DefaultInstall] of the script at `scriptPath` into the
// install root: the engine behind setup and "sarnith-cli install".
std::vector<std::string> installScript(const std::string &scriptPath, InstallReporter &reporter);

// The lines a failed installation reports: the error, then the files that were
// installed before it ("No file was installed." when none).
std::string installFailureText(const InstallError &error);

} // namespace sarnith::package
