#pragma once

#include <cstdint>

namespace sarnith::platform {

// Which file a descriptor or a name led to when it was looked at: its device
// and inode number. Another file put under the same name later has another
// identity. Both zero means unknown.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const FileIdentity &) const = default;
};

} // namespace sarnith::platform
