#pragma once

#include "cabinet/CabinetReader.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sarnith::package {

// An installation that cannot be planned or cannot finish. file() names the
// file concerned ("" when none); installed() lists the files already in
// place, which stay.
class InstallError : public std::runtime_error {
public:
    explicit InstallError(const std::string &message, std::string file = {},
                          std::vector<std::string> installed = {});

    const std::string &file() const { return FFile; }
    const std::vector<std::string> &installed() const { return FInstalled; }

private:
    std::string FFile;
    std::vector<std::string> FInstalled;
};

// The directory that directory id 30, the root of the boot drive, stands for:
// $DESTDIR when set (staging, as "make install" does); otherwise "/" for the
// administrator and the home directory for everyone else, so that an end user
// installs without administrator rights.
std::string installRoot();

// One file to install: entry `entry` of cabinet `cabinet` of the plan,
// written as `directory` + "/" + `name`.
struct InstallFile {
    std::string name;
    std::string sourceName; // its name in the cabinet
    std::size_t cabinet = 0;
    std::size_t entry = 0;
    std::uint64_t size = 0;
    std::string directory;

    std::string target() const;
};

// What a setup script's [DefaultInstall] copies, every name and directory
// checked and every file found in its cabinet before anything is written.
struct InstallPlan {
    std::vector<cabinet::CabinetReader> cabinets;
    std::vector<std::string> directories; // in the order of first use
    std::vector<InstallFile> files;       // in the order of the script
    std::uint64_t totalBytes = 0;
};

// Reads the script at `scriptPath` and plans its [DefaultInstall] CopyFiles
// into `root`. Throws InstallError, with a message naming the script line or
// file at fault.
InstallPlan planInstall(const std::string &scriptPath, const std::string &root);

// `root` joined with an install directory whose parts are separated by "\" or
// "/": "." and empty parts drop out, a ".." part is refused (InstallError),
// so the result never leaves `root`.
std::string joinInstallDirectory(const std::string &root, const std::string &directory);

} // namespace sarnith::package
