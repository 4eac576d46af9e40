#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sarnith::package {
class PackageGate;
}

namespace sarnith::setup {

// setup carries the install engine inside itself: started again with this
// variable set, the program runs an installation instead of showing its
// windows. The window role reads no command line at all.
//
// The engine takes nothing by name from the package directory: the setup
// script and the cabinet that the gate unlocked arrive open, as descriptors
// kEngineScriptFd and kEngineCabinetFd; the variable holds the script's path,
// for messages only, and kEngineCabinetVariable the name the script gives its
// cabinet. On success the engine writes the directories the files went to,
// each ended by a zero byte, to descriptor kEngineReportFd.
inline constexpr char kEngineVariable[] = "SARNITH_SETUP_ENGINE";
inline constexpr char kEngineCabinetVariable[] = "SARNITH_SETUP_CABINET";
inline constexpr int kEngineScriptFd = 3;
inline constexpr int kEngineCabinetFd = 4;
inline constexpr int kEngineReportFd = 5;

// Starts `program` in its engine role on what `gate` has unlocked, in
// `workingDirectory`, and waits for it while the caller's windows go on
// painting. The directories the files went to when the engine reports that
// every file is installed; none otherwise.
std::optional<QStringList> runEngineProcess(const QString &program, const package::PackageGate &gate,
                                            const QString &workingDirectory);

} // namespace sarnith::setup
