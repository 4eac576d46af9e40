#pragma once

#include <string>
#include <vector>

namespace sarnith::package {

// The extensions of the package files that carry the package name.
inline constexpr char kCabinetExt[] = ".cab";
inline constexpr char kEncryptedCabinetExt[] = ".ecf";
inline constexpr char kScriptExt[] = ".inf";
inline constexpr char kEncryptedScriptExt[] = ".in_";

inline constexpr char kDescriptionFileName[] = "setup.ini";
inline constexpr char kSetupProgramFileName[] = "SETUP.EXE";
// How the list of files to hand over names the setup program.
inline constexpr char kSetupProgramListedName[] = "setup.exe";
inline constexpr char kDefaultReadmeName[] = "readme.txt";
inline constexpr char kDefaultInstallDirectory[] = "myinstall\\directory";

// A package file's path: directory, separator, name, extension, plainly
// concatenated, nothing normalised (an empty name gives "<dir>/.inf").
std::string packagePath(const std::string &directory, const std::string &name, const std::string &ext);
// <dir>/setup.ini and <dir>/SETUP.EXE.
std::string descriptionPath(const std::string &directory);
std::string setupProgramPath(const std::string &directory);

// The encrypted setup script beside a setup script, and the setup script
// named after an encrypted one: the extension changed by the one rule, so
// app.new.inf and app.new.in_ belong together.
std::string encryptedScriptPath(const std::string &scriptPath);
std::string scriptPathFor(const std::string &encryptedScriptPath);

// The files the author hands to the end user, in the order the wizard lists
// them: <name>.in_, <name>.ecf, setup.exe, setup.ini, the readme.
std::vector<std::string> distributedFiles(const std::string &name, const std::string &readme);

} // namespace sarnith::package
