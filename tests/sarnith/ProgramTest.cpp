// sarnith as a program: what it answers before it opens any window.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace sarnith::test {
namespace {

// With no display at all (none named, no Qt platform chosen), --help and
// --version still print and end with status 0: Qt is never started for them.
TEST(SarnithProgramTest, HelpAndVersionPrintAndExitWithoutADisplay)
{
    const std::string sarnith = shellQuote(std::string(SARNITH_BIN_DIR) + "/sarnith");
    const std::string version = "sarnith " SARNITH_VERSION "\n";
    const struct {
        const char *arguments;
        std::string begins;
    } cases[] = {
        {"--version", version},
        {"/noquery --version", version},
        {"--help", "Usage: sarnith [/noquery]\n"},
        {"-h", "Usage: sarnith [/noquery]\n"},
    };
    for (const auto &c : cases) {
        const CommandResult r =
            runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + sarnith + " " + c.arguments);
        EXPECT_EQ(r.status, 0) << c.arguments << "\n" << r.err;
        EXPECT_EQ(r.out.rfind(c.begins, 0), 0u) << c.arguments << ": " << r.out;
        EXPECT_EQ(r.err, "") << c.arguments;
    }
}

} // namespace
} // namespace sarnith::test
