#pragma once

#include "package/SetupProgramMark.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::package {

// One check of a package, in the order they run: "setup.ini", "pass phrase",
// "setup script", "cabinet", "files", "readme", "SETUP.EXE".
struct PackageCheckStep {
    std::string name;
    bool passed = false;
    // What was found, or the fault in plain words
    // ("demo.ecf does not decrypt to a cabinet under this pass phrase").
    std::string detail;
};

// Hears of each check as soon as it is done.
class PackageCheckReporter {
public:
    virtual ~PackageCheckReporter() = default;
    virtual void checked(const PackageCheckStep &step) = 0;
    // Asked after each check: true stops the run there (an interrupt).
    virtual bool cancelled() { return false; }
};

struct PackageCheckResult {
    std::vector<PackageCheckStep> steps; // up to and including the first fault
    bool finished = false;               // every check ran
    // True when setup would install the package.
    bool installs() const;
    // The first fault's detail; "" when there is none.
    std::string fault() const;
};

// Opens the package in `directory` as setup does, through setup's own steps,
// with `passPhrase` (its UTF-8 bytes are the key), writing nothing into the
// directory: setup.ini read as setup reads it, the file names it gives held
// to the package as setup holds them; the pass phrase one that setup's field
// takes; setup's gate decrypting the setup script (a6) and the cabinet (a4)
// into its private folder, the script's marker line checked and the cabinet
// read with every data block and its checksum; the script planned by the
// install engine's planner and its targets checked as the engine checks them
// before it writes; the readme (a3) there as setup reads it; SETUP.EXE
// there, executable and the setup program Sarnith writes. Stops at the first
// fault. The package files are only read, so a package on read-only media
// can be checked; the private folder goes when the check ends.
//
// A package is for the end users of the system its SETUP.EXE is made for:
// `target`, when given, and then a SETUP.EXE for the other system is a fault;
// otherwise the system of the SETUP.EXE found there (Linux when it is none
// of ours). A package for Windows is held to Windows' name rules
// (WindowsPackageNames.h) for its files and for what it installs, planned
// into the system drive's root, and the author's own file systems are not
// consulted for it.
PackageCheckResult checkPackage(const std::string &directory, std::string_view passPhrase,
                                PackageCheckReporter *reporter = nullptr,
                                std::optional<SetupTarget> target = std::nullopt);

} // namespace sarnith::package
