#pragma once

#include <cstddef>

namespace sarnith::platform {

// Up to `size` of the first bytes of the open file `fd`, read without moving
// its position; the count read, or -1 with errno set.
long readFileHead(int fd, void *buffer, std::size_t size);

// Gives the open file `fd` the execute permission of each class that may read
// it, as the process's umask allows: a file created 0644 under umask 022
// becomes 0755, one created 0600 under 077 becomes 0700. Returns 0, or the
// system's error code.
int addExecutePermission(int fd);

// Takes every write permission away from the open file `fd`. Returns 0, or
// the system's error code.
int removeWritePermissions(int fd);

} // namespace sarnith::platform
