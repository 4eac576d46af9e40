#pragma once

#include <string>

namespace sarnith::platform {

// Replaces the extension of `path` by `ext` (which includes its "."). The
// extension is the part of the path from its last "." after the last path
// separator; a path without one gets `ext` appended.
//   /out/pkg.cab -> /out/pkg.ecf, /out/pkg -> /out/pkg.ecf, /out.d/pkg -> /out.d/pkg.ecf
std::string changeFileExt(const std::string &path, const std::string &ext);

} // namespace sarnith::platform
