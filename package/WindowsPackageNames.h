#pragma once

#include <cstddef>
#include <string>

namespace sarnith::package {

struct DistributionPackage;
struct InstallPlan;

// A package for Windows end users is checked with Windows' name rules where
// it is made: the names its SETUP.EXE opens and the names it installs.

// The root a package for Windows is planned into for its checks: directory
// id 30, the system drive's root there.
inline constexpr char kWindowsInstallRoot[] = "%SystemDrive%";

// "" when `name`, a file of the package in its directory, can be used on
// Windows; otherwise why not, naming it ("con.ecf: Windows keeps the name for
// a device").
std::string windowsPackageFileProblem(const std::string &name);

// "" when every name `plan` installs can be used on Windows: each part of each
// directory and each file name by Windows' rules (platform/WindowsNames.h),
// and no two files, nor a file and a directory, whose names Windows compares
// as one (its file systems ignore case, in every script). Otherwise the first
// fault in words, naming the path.
std::string windowsPlanProblem(const InstallPlan &plan);

// The same rules for a package before it is made: its own files (the
// encrypted script, cabinet and encrypted cabinet, the readme), each part of
// its install directory and each file it will install. "" when Windows takes
// them all; otherwise the first fault in words.
std::string windowsDistributionProblem(const DistributionPackage &package);

// The path of the plan's directory `index` as Windows shows it:
// "%SystemDrive%\myinstall\directory".
std::string windowsDirectoryPath(const InstallPlan &plan, std::size_t index);

} // namespace sarnith::package
