#include "platform/FileExt.h"

#include <gtest/gtest.h>

using namespace sarnith;

TEST(FileExt, ReplacesOrAppendsTheExtension)
{
    const struct {
        const char *path, *ext, *expected;
    } cases[] = {
        {"/out/pkg.cab", ".ecf", "/out/pkg.ecf"}, {"/out/pkg", ".ecf", "/out/pkg.ecf"},
        {"/out.d/pkg", ".ecf", "/out.d/pkg.ecf"}, {"/out/pkg.tar.cab", ".ecf", "/out/pkg.tar.ecf"},
        {"pkg.ecf", ".cab", "pkg.cab"},           {"pkg.", ".cab", "pkg.cab"},
        {"/out/.hidden", ".ecf", "/out/.ecf"},    {"", ".ecf", ".ecf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::changeFileExt(c.path, c.ext), c.expected) << c.path;
}
