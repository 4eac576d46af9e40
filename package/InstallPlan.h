#pragma once

#include "cabinet/CabinetReader.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sarnith::platform {
class Directory;
class File;
} // namespace sarnith::platform

namespace sarnith::package {

// An installation that cannot be planned or cannot finish. file() names the
// file concerned ("" when none); installed() lists the files already in
// place, which stay.
class InstallError : public std::runtime_error {
public:
    explicit InstallError(const std::string &message, std::string file = {}, std::vector<std::string> installed = {});

    const std::string &file() const { return FFile; }
    const std::vector<std::string> &installed() const { return FInstalled; }

private:
    std::string FFile;
    std::vector<std::string> FInstalled;
};

// The system's words for `code` (errno), for the engine's messages.
std::string causeOf(int code);

// The directory that directory id 30, the root of the boot drive, stands for:
// $DESTDIR when set (staging, as "make install" does); otherwise "/" for the
// administrator and the home directory for everyone else, so that an end user
// installs without administrator rights.
std::string installRoot();

// One file to install: entry `entry` of cabinet `cabinet` of the plan,
// written as InstallPlan::name(file) in the plan's directory `directory`.
// A few numbers a file, as plans may hold hundreds of thousands: the names
// are kept once, by the plan.
struct InstallFile {
    std::uint32_t cabinet = 0;
    std::uint32_t directory = 0;
    std::uint32_t size = 0;   // a cabinet's entry holds less than 4 GiB
    std::uint32_t nameAt = 0; // where the plan keeps the name
    std::uint16_t entry = 0;  // a cabinet holds at most 65,535 entries
    // The name's length; 0 when the file keeps its entry's name, which its
    // cabinet reader holds.
    std::uint16_t nameBytes = 0;
};

// What a setup script's [DefaultInstall] copies, every name found in its
// cabinet before anything is written. A section named twice is planned once;
// two different files for one target refuse the plan, since one would be lost.
struct InstallPlan {
    std::string root;
    std::vector<cabinet::CabinetReader> cabinets;
    // Each below the root, as the parts of its path (none for the root itself).
    std::vector<std::vector<std::string>> directories; // in the order of first use
    std::vector<InstallFile> files;                    // in the order of the script
    std::uint64_t totalBytes = 0;
    std::string names; // the names of files that differ from their entries' names

    // The name file `file` is installed as; valid while the plan lives and
    // stays where it is.
    std::string_view name(const InstallFile &file) const;

    // root + "/" + the parts of directory `index`.
    std::string directoryPath(std::size_t index) const;
    // The full path file `file` is installed as.
    std::string target(const InstallFile &file) const;
};

// Where a plan takes its setup script and cabinets from: both held open, or
// opened by name beside the script.
struct InstallSource {
    const platform::File *script = nullptr; // read from its start; its path names it in messages
    // Cabinets already open, by the name the script gives them (compared as
    // the engine compares names): setup's gate hands over the one it decrypted.
    std::vector<std::pair<std::string, const platform::File *>> cabinets;
    // A cabinet the list above lacks is opened by name in this directory
    // (regular files only); without it, such a script is refused.
    const platform::Directory *cabinetDirectory = nullptr;
};

// Largest setup script read: far more than any package's list of files.
inline constexpr std::uint64_t kMaxScriptBytes = std::uint64_t(64) << 20;

// Reads the script and plans its [DefaultInstall] CopyFiles into `root`, in
// time proportional to the script's size and the cabinets' lists. Throws
// InstallError, with a message naming the script line or file at fault.
InstallPlan planInstall(const InstallSource &source, const std::string &root);
// The same for the script at `scriptPath`, its cabinets beside it.
InstallPlan planInstall(const std::string &scriptPath, const std::string &root);

// The parts of an install directory whose parts are separated by "\" or
// "/": "." and empty parts drop out, a ".." part is refused (InstallError),
// so the directory never leaves the install root.
std::vector<std::string> installDirectoryParts(const std::string &directory);
// `root` joined with those parts.
std::string joinInstallDirectory(const std::string &root, const std::string &directory);

} // namespace sarnith::package
