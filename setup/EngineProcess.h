#pragma once

#include "setup/SetupRoles.h"

#include <QString>

namespace sarnith::setup {

// Starts `program` in its engine role on `scriptPath`, in `workingDirectory`,
// and waits for it while the caller's windows go on painting. True only when
// the engine reports that every file is installed.
bool runEngineProcess(const QString &program, const QString &scriptPath, const QString &workingDirectory);

} // namespace sarnith::setup
