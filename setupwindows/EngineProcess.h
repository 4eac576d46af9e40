#pragma once

#include "setup/SetupRoles.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sarnith::package {
class PackageGate;
}

namespace sarnith::setup {

// Starts `program` in its engine role on what `gate` has unlocked, in
// `workingDirectory`, and waits for it while the caller's windows go on
// painting. The directories the files went to when the engine reports that
// every file is installed; none otherwise.
std::optional<QStringList> runEngineProcess(const QString &program, const package::PackageGate &gate,
                                            const QString &workingDirectory);

} // namespace sarnith::setup
