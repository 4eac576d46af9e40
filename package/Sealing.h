#pragma once

#include <string>
#include <string_view>

namespace sarnith::package {

// The wizard's Finish, without the pass phrase check: encrypts the setup
// script <directory>/<name>.inf into <name>.in_ beside it (Blowfish, ECB,
// the pass phrase's UTF-8 bytes as the key). The script stays as it was.
// Returns the script's path; errors of the file run (IoError, a key the
// cipher refuses) reach the caller.
std::string sealSetupScript(const std::string &directory, const std::string &name, std::string_view passPhrase);

} // namespace sarnith::package
