#pragma once

#include "package/PackageFiles.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::package {

// One package on its way from the author: what the Distribution Wizard's
// pages collect (and the command line's options give), and the writing that
// leaving each page does. Failures are thrown for the caller to report.
struct DistributionPackage {
    // Step 1.
    std::string packageName;
    std::string outputDirectory;
    std::vector<std::string> fileNames; // in the order of the setup script
    std::string installDirectory = kDefaultInstallDirectory;
    // Step 2.
    std::string title;
    std::string description;
    std::string readme = kDefaultReadmeName;

    // Refuses, before anything is written, a package name, install
    // directory or file name the setup script cannot carry as written, and
    // two files of one name (ScriptNames.h); throws ScriptNameError.
    void checkScriptNames() const;
    // <dir>/<name>.inf, replacing an older one, once checkScriptNames()
    // passes; throws ScriptNameError or IoError.
    void writeScript() const;
    // <dir>/setup.ini anew; throws IoError "Cannot create file ..." or
    // "Unable to write to ...".
    void writeDescription() const;
    // <name>.inf into <name>.in_ under the pass phrase; throws on any failure.
    void sealScript(std::string_view passPhrase) const;
    // <dir>/SETUP.EXE from the setup program's bytes; false when it was not
    // written in full (nothing partial remains).
    bool writeSetupProgram(std::span<const unsigned char> image) const;

    std::string scriptPath() const;
    std::string setupProgramPath() const;
    // The files to hand to the end user, bare names.
    std::vector<std::string> distributedFiles() const;
};

} // namespace sarnith::package
