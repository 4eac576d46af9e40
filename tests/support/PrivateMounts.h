#pragma once

#include <string>
#include <vector>

namespace sarnith::test {

// Mounts made for one test, in a mount namespace of the test process's own,
// so that nothing shows outside it and nothing outlives the process; each is
// also undone at the end of the test. Mounting needs privileges: a test
// skips when `available()` is false.
class PrivateMounts {
public:
    PrivateMounts();
    ~PrivateMounts();
    PrivateMounts(const PrivateMounts &) = delete;
    PrivateMounts &operator=(const PrivateMounts &) = delete;

    bool available() const { return FAvailable; }
    // A small tmpfs on the existing folder `where`.
    bool tmpfs(const std::string &where, const char *options = "size=4m");
    // A tmpfs of 64 KiB on `where` with no room left: the file `where`/filler
    // takes all of it.
    bool fullTmpfs(const std::string &where);
    // The folder `from` seen again at the existing folder `where`.
    bool bind(const std::string &from, const std::string &where);
    // Makes the mount at `where` read-only.
    bool readOnly(const std::string &where);

private:
    bool FAvailable = false;
    std::vector<std::string> FMounted;
};

} // namespace sarnith::test
