#pragma once

#include <QString>

namespace sarnith::setup {

// setup carries the install engine inside itself: started again with this
// variable naming a setup script, the program runs that script's
// installation instead of showing its windows. The window role reads no
// command line at all.
inline constexpr char kEngineVariable[] = "SARNITH_SETUP_ENGINE";

// Starts `program` in its engine role on `scriptPath`, in `workingDirectory`,
// and waits for it while the caller's windows go on painting. True only when
// the engine reports that every file is installed.
bool runEngineProcess(const QString &program, const QString &scriptPath, const QString &workingDirectory);

} // namespace sarnith::setup
