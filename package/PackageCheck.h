#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sarnith::package {

// One check of a package, in the order they run: "setup.ini", "pass phrase",
// "setup script", "cabinet", "files", "readme".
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
};

struct PackageCheckResult {
    std::vector<PackageCheckStep> steps; // up to and including the first fault
    // True when setup would install the package.
    bool installs() const;
    // The first fault's detail; "" when there is none.
    std::string fault() const;
};

// Opens the package in `directory` as setup will with `passPhrase` (its UTF-8
// bytes are the key), writing nothing into the directory: setup.ini read by
// the profile rules, its a4, a5 and a6 bare names in the directory; the pass
// phrase one that setup's field takes; the setup script (a6) decrypted in
// memory and its marker line checked; the cabinet (a4) decrypted into a
// private temporary directory, its records and every data block read with
// their checksums; every file of the script's [DefaultInstall] found in that
// cabinet and planned inside the install root, as the install engine plans
// it; the readme (a3) present. Stops at the first fault. The package files
// are only read, so a package on read-only media can be checked.
PackageCheckResult checkPackage(const std::string &directory, std::string_view passPhrase,
                                PackageCheckReporter *reporter = nullptr);

} // namespace sarnith::package
