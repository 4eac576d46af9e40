#pragma once

#include "platform/Directory.h"

#include <string>

namespace sarnith::platform {

// A new directory in the system's temporary directory that only this user
// can enter (mode 0700), for files nobody else may see or change. It is
// removed with the files in it when it goes out of scope.
class PrivateDirectory {
public:
    // Throws IoError when it cannot be made.
    explicit PrivateDirectory(const std::string &prefix);
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory &) = delete;
    PrivateDirectory &operator=(const PrivateDirectory &) = delete;

    // Its path, without a final separator.
    const std::string &path() const { return FDirectory.path(); }
    // `name` inside it.
    std::string operator/(const std::string &name) const;

private:
    Directory FDirectory;
};

} // namespace sarnith::platform
