#pragma once

// Packages for setup's tests, made as the wizard makes them: the listed files
// packed with sarnith-cli, the setup script composed and sealed, the cabinet
// encrypted, setup.ini written, SETUP.EXE copied in. What the end user gets,
// alone in a fresh directory.

#include "package/PackageDescription.h"
#include "support/TestSupport.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace sarnith::test {

namespace fs = std::filesystem;

inline constexpr char kPassPhrase[] = "correct horse battery staple";
inline constexpr char kPackageName[] = "demo";
inline constexpr char kInstallDirectory[] = "myinstall\\directory";

struct SourceFile {
    std::string name;
    std::string bytes;
};

// The files of the package: a name with a blank, an empty file, a 1 MB file.
std::vector<SourceFile> sampleFiles();

// A modification time the cabinet keeps exactly: an even second, local time.
std::time_t sampleTime();

// The built setup program: SETUP.EXE as the wizard writes it.
fs::path builtSetupProgram();

// Writes the package of `files` into `directory` (which must exist) and
// removes everything the author keeps: <name>.cab and <name>.inf.
void makePackage(const fs::path &directory, const std::vector<SourceFile> &files,
                 const std::string &passPhrase = kPassPhrase);

// Rewrites setup.ini of the package in `directory` with `change` applied.
template <typename Change>
void changeDescription(const fs::path &directory, Change change)
{
    package::PackageDescription description = package::readPackageDescription(directory);
    change(description);
    package::writePackageDescription(directory, description);
}

} // namespace sarnith::test
