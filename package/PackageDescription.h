#pragma once

#include <cstdint>
#include <string>

namespace sarnith::package {

// The package description, setup.ini: section "General", keys a1 to a7.
struct PackageDescription {
    std::string title;            // a1
    std::string description;      // a2
    std::string readme;           // a3, relative to the package directory
    std::string encryptedCabinet; // a4, <name>.ecf
    std::string cabinet;          // a5, <name>.cab
    std::string encryptedScript;  // a6, <name>.in_
    std::string installDirectory; // a7
};

inline constexpr char kDescriptionSection[] = "General";
// What setup reads for a missing a1 and a7; every other key defaults to empty.
inline constexpr char kDefaultTitle[] = "Secure Setup";
inline constexpr char kDefaultInstallDirectoryShown[] = "Unknown";

// The description the wizard writes for a package: the fields of its pages,
// and the three file names derived from the package name.
PackageDescription describePackage(const std::string &name, const std::string &title, const std::string &description,
                                   const std::string &readme, const std::string &installDirectory);

// Writes <directory>/setup.ini anew: the line "[General]", then a1 to a7 in
// order, each key=value with CR LF. Throws IoError "Cannot create file
// <path>" when the file cannot be created, "Unable to write to <path>" when a
// key cannot be written.
void writePackageDescription(const std::string &directory, const PackageDescription &values);

// The largest setup.ini setup reads: far more than seven values of 1023
// bytes and the comments of any author.
inline constexpr std::uint64_t kMaxDescriptionBytes = std::uint64_t(1) << 20;

// Reads <directory>/setup.ini as setup takes it: a regular file (a FIFO or a
// device is refused without being waited on), of at most
// kMaxDescriptionBytes. Throws IoError otherwise (ENOENT for a missing file,
// EINVAL for one that is not a regular file, EFBIG for one too large); a
// missing key gives its default, a key present with an empty value is empty.
PackageDescription loadPackageDescription(const std::string &directory);

// The same, never failing: whatever loadPackageDescription refuses gives the
// defaults, as a missing file does.
PackageDescription readPackageDescription(const std::string &directory);

// The keys of setup.ini that name a file of the package.
enum class PackageFileKey {
    Readme,           // a3
    EncryptedCabinet, // a4
    Cabinet,          // a5
    EncryptedScript,  // a6
};

// Why setup does not take the file name that `key` gives, or "" when it
// does. Setup holds these names to the package: each a bare name in the
// package directory, none of them SETUP.EXE or setup.ini, and none the name
// that another of them gives or the setup script a6 decrypts to (letter case
// aside), so that no file of the package stands for another. A readme that
// shares a name with another file is the one refused; an empty readme name
// is taken: the package has no readme.
std::string fileNameProblem(const PackageDescription &package, PackageFileKey key);

} // namespace sarnith::package
