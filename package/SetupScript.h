#pragma once

#include <string>
#include <vector>

namespace sarnith::package {

// The lines of the setup script for a package: the marker line, the maker's
// address, then the sections the install engine runs. The file names are
// written as given, in the given order (the wizard's list order), with no
// quoting and no check; the install directory as typed.
std::vector<std::string> composeSetupScript(const std::string &packageName, const std::string &installDirectory,
                                            const std::vector<std::string> &fileNames);

// Writes the lines to `path`, each followed by CR LF, replacing an older
// file only once the new one is complete: a save that fails throws
// IoError and leaves no partial script behind.
void saveSetupScript(const std::vector<std::string> &lines, const std::string &path);

} // namespace sarnith::package
