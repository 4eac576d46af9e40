#pragma once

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

// Reads <directory>/setup.ini. Never fails: a missing key, or a missing or
// unreadable file, gives the defaults; a key present with an empty value is empty.
PackageDescription readPackageDescription(const std::string &directory);

} // namespace sarnith::package
