#pragma once

#include <functional>
#include <string>

namespace sarnith::platform {

// The move between two filesystems behind moveFileNoReplace (platform/Move.h):
// the file `fromName` of the folder descriptor `from` is copied into a new
// file of the folder `to`, named `toName` only once complete and flushed, and
// removed only while its name still refers to the file copied. False when
// the source was written to while it was copied (its size or change time
// moved): the copy then keeps its name and the source stays too.
bool copyAcross(int from, const std::string &fromName, int to, const std::string &toName,
                const std::function<bool()> &cancelled);

} // namespace sarnith::platform
