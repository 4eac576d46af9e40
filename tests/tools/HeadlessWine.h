#pragma once

// The wine tests' one environment: wine in the build folder's own prefix
// (its server kept by the fixtures Wine.Start and Wine.Stop), its messages
// off, and no display, so that programs run headless. Included by a test
// program, it is set for every test in it.

#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace sarnith::test
