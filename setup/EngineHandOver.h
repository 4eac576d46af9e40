#pragma once

#include "package/InstallEngine.h"
#include "platform/File.h"

#include <string>

namespace sarnith::setup {

// What setup hands its install engine: the setup script and the cabinet that
// the gate unlocked, open (SetupRoles.h), or, for an engine started by hand,
// only a script's path, installed with its cabinet beside it as
// "sarnith-cli install" does.
class EngineHandOver {
public:
    // Takes what the environment and descriptors 3 and 4 hold; `scriptPath`
    // is the engine variable's value.
    explicit EngineHandOver(const std::string &scriptPath);

    const std::string &scriptPath() const { return FScriptPath; }

    // Installs what was handed over; throws package::InstallError.
    package::InstallResult install(package::InstallReporter &reporter) const;

    // Tells setup where the files went: each directory ended by a zero byte
    // on the report descriptor, which is then closed.
    void report(const package::InstallResult &result) const;

private:
    std::string FScriptPath;
    bool FByDescriptor = false;
    platform::File FScript;
    platform::File FCabinet;
    std::string FCabinetName;
};

// The engine role without windows: progress on `out`, a failure on `err`;
// the exit status, 0 when every file is in place.
int runEngineWithConsole(const std::string &scriptPath, std::FILE *out, std::FILE *err);

} // namespace sarnith::setup
