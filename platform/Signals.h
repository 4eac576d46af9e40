#pragma once

namespace sarnith {

// Past a file size limit a write fails like on a full disk, with an error the
// caller reports and cleans up after, instead of a signal ending the program.
void failWritesPastFileSizeLimit();

} // namespace sarnith
