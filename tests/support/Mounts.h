#pragma once

// A small filesystem of its own for a test: tests run as root, whom
// permission bits do not stop, but a read-only mount or a full one does.

#include <filesystem>
#include <string>

namespace sarnith::test {

// A tmpfs mounted at a new directory `where`, unmounted at the end.
class TmpfsMount {
public:
    // `size` as mount(8) takes it: "1m", "64k".
    TmpfsMount(const std::filesystem::path &where, const std::string &size = "4m");
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    // False when this process may not mount: the test should skip.
    bool mounted() const { return FMounted; }
    const std::filesystem::path &path() const { return FPath; }
    // From now on nothing can be written there, by root neither.
    bool makeReadOnly();

private:
    std::filesystem::path FPath;
    bool FMounted = false;
};

} // namespace sarnith::test
