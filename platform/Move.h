#pragma once

#include "platform/Directory.h"

#include <functional>
#include <string>

namespace sarnith::platform {

// Moves the file `fromName` of the folder `from` to `toName` in the folder
// `to` and never replaces a file: an existing target is an error (EEXIST).
// Both names are looked up in the folders held, never along a path again.
//
// Within a filesystem the move is one atomic rename. Across filesystems the
// file is copied into a new file that has no name (or a hidden one) in the
// target folder; its data, times, permissions and, where allowed, owner are
// written and flushed before it takes its name, again without replacing, and
// the folder is flushed. Only then, and only while the source name still
// refers to the file that was copied, is the source removed. Any failure
// removes the copy and keeps the source, so the file is always in exactly one
// place, and no half-written file ever stands under the target name.
// A source written to while it was copied (its size or change time moved,
// as the descriptor read from tells: a download still in progress) is kept
// beside its complete copy, and the result says so.
// A symbolic link moves as the link.
//
// `cancelled` is asked between blocks of a copy; when it answers true the
// copy is given up as a failure (ECANCELED). Throws IoError.
enum class MoveResult {
    Moved,
    CopiedSourceChanged
};
MoveResult moveFileNoReplace(const Directory &from, const std::string &fromName, const Directory &to,
                             const std::string &toName, const std::function<bool()> &cancelled = {});

// The same for two paths, each name looked up in its folder opened once.
MoveResult moveFileNoReplace(const std::string &from, const std::string &to);

} // namespace sarnith::platform
