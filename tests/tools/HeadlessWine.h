#pragma once

// The wine tests' one environment: wine in the build folder's own prefix
// (its server kept by the fixtures Wine.Start and Wine.Stop), its messages
// off, and no display, so that programs run headless. Included by a test
// program, it is set for every test in it.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace sarnith::test {

class HeadlessWine : public ::testing::Environment {
public:
    void SetUp() override
    {
        ::setenv("WINEPREFIX", SARNITH_WINE_PREFIX, 1);
        ::setenv("WINEDEBUG", "-all", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }
};

inline const auto *const kHeadlessWine = ::testing::AddGlobalTestEnvironment(new HeadlessWine);

// A host path as a Windows program under wine names it: on drive Z:, the
// host's root.
inline std::string windowsPath(const std::filesystem::path &path)
{
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Every regular file below `folder` (none when it is missing), by its path
// inside it, with its bytes: what an installation left there.
inline std::map<std::string, std::string> fileTree(const std::filesystem::path &folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> found;
    if (fs::exists(folder))
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                found[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
    return found;
}

} // namespace sarnith::test
