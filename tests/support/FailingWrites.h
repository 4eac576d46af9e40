#pragma once

// Ways to make a write fail that root cannot bypass: a read-only mount, and
// a file size limit in a child process.

#include "support/PrivateMounts.h"

#include <filesystem>
#include <functional>
#include <string>

namespace sarnith::test {

// A tmpfs mounted at `where` (a private mount, see PrivateMounts), filled
// by `fill`, then made read-only; it is unmounted when the object goes away.
// ok() is false where mounting is not permitted.
class ReadOnlyMount {
public:
    ReadOnlyMount(const std::filesystem::path &where, const std::function<void()> &fill = {});
    bool ok() const { return FOk; }

private:
    PrivateMounts FMounts;
    bool FOk = false;
};

// Runs `body` in a forked child whose files may grow to at most `limit`
// bytes (writes past it fail with EFBIG); returns the child's exit code, or
// -1 when it did not exit normally.
int underFileSizeLimit(unsigned long limit, const std::function<int()> &body);

} // namespace sarnith::test
