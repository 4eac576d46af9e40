#pragma once

#include <string>

namespace sarnith::platform {

// An open descriptor and the path that names it in messages, owned by one
// object: closed when that object goes, handed on by moving, never copied.
// The base of the platform's open files and directories.
class OwnedDescriptor {
public:
    OwnedDescriptor(const OwnedDescriptor &) = delete;
    OwnedDescriptor &operator=(const OwnedDescriptor &) = delete;

    bool isOpen() const { return FFd >= 0; }
    int handle() const { return FFd; }
    const std::string &path() const { return FPath; }

protected:
    OwnedDescriptor() = default;
    OwnedDescriptor(int fd, std::string path) noexcept : FFd(fd), FPath(std::move(path)) {}
    ~OwnedDescriptor();
    OwnedDescriptor(OwnedDescriptor &&other) noexcept;
    OwnedDescriptor &operator=(OwnedDescriptor &&other) noexcept;

    int FFd = -1;
    std::string FPath;
};

} // namespace sarnith::platform
