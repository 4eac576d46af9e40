#pragma once

#include <string>

namespace sarnith::cabinet {

class CompressionReporter;

// Writes `targetPath` as the stub's bytes followed by the cabinet's bytes,
// copied in blocks of 1024 bytes, marks it executable and deletes the cabinet.
//
// A stub or cabinet that cannot be opened, or a target that cannot be
// created, throws IoError before anything is copied or deleted. A block
// that cannot be read shows "Sarnith cannot find file " and the path being
// copied, one that cannot be written "Sarnith cannot write file " and the
// target's path; either stops the copy, removes the incomplete target and
// keeps the cabinet. A failure to close shows the close message; the cabinet is kept
// when the target itself could not be closed. Returns true on success.
bool assembleSelfExtracting(const std::string &stubPath, const std::string &cabinetPath, const std::string &targetPath,
                            CompressionReporter &reporter);

} // namespace sarnith::cabinet
