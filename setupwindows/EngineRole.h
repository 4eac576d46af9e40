#pragma once

#include <QString>

namespace sarnith::setup {

// setup in its engine role: installs the setup script and the cabinet handed
// over as open descriptors (EngineProcess.h), `scriptPath` naming the script
// in messages, and returns the exit status, 0 when every file is in place.
// With a screen it shows its progress window and its errors in a box; without
// one (the offscreen platform) it prints both, as "sarnith-cli install" does.
int runEngineRole(const QString &scriptPath);

} // namespace sarnith::setup
