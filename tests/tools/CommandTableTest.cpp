// Every sarnith-cli command answers the shared options the same way: one
// row a command below, and the overview must list exactly these commands.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using sarnith::test::CommandResult;
using sarnith::test::readFile;
using sarnith::test::runProgram;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

namespace {

const std::string kCli = std::string(SARNITH_BIN_DIR) + "/sarnith-cli";

struct CommandCase {
    const char *name;
    // The start of its usage line.
    const char *usage;
    // An option that takes a value, or nullptr.
    const char *valueOption;
    // Operands it refuses, with the usage error it gives.
    std::vector<std::string> badOperands;
    const char *operandError;
};

const CommandCase kCommands[] = {
    {"compress", "sarnith-cli compress --name NAME --dir DIR", "--dir", {}, nullptr},
    {"encrypt", "sarnith-cli encrypt [--pass-file PATH] FILE", "--pass-file", {"a", "b"}, "one FILE expected"},
    {"decrypt", "sarnith-cli decrypt [--pass-file PATH] FILE", "--pass-file", {}, "one FILE expected"},
    {"package", "sarnith-cli package --name NAME --dir DIR", "--readme", {}, nullptr},
    {"verify",
     "sarnith-cli verify [--pass-file PATH] [--target SYSTEM] [-q] DIR",
     "--pass-file",
     {"a", "b"},
     "one package directory DIR expected"},
    {"install", "sarnith-cli install SCRIPT.inf", nullptr, {"a.inf", "b.inf"}, "one SCRIPT.inf expected"},
    {"search", "sarnith-cli search [-0] ROOT", nullptr, {}, "one ROOT folder expected"},
    {"organise", "sarnith-cli organise --to DIR ROOT...", "--to", {}, "at least one ROOT is required"},
};

CommandResult cli(std::vector<std::string> arguments, const fs::path &directory = {})
{
    arguments.insert(arguments.begin(), kCli);
    return runProgram(arguments, directory);
}

// The usage error's three lines, whole.
std::string usageError(const CommandCase &command, const std::string &message, const std::string &usageLine)
{
    return "sarnith-cli " + std::string(command.name) + ": " + message + "\nUsage: " + usageLine + "\nTry 'sarnith-cli "
           + command.name + " --help' for more information.\n";
}

// The usage line a command printed in an error, checked to be the command's.
std::string usageLineOf(const CommandCase &command, const std::string &err)
{
    const std::size_t start = err.find("\nUsage: ");
    if (start == std::string::npos)
        return {};
    const std::size_t end = err.find('\n', start + 1);
    const std::string line = err.substr(start + 8, end - start - 8);
    EXPECT_EQ(line.rfind(command.usage, 0), 0u) << line;
    return line;
}

} // namespace

TEST(CommandTable, TheOverviewListsEveryCommandOnce)
{
    const CommandResult help = cli({"--help"});
    ASSERT_EQ(help.status, 0);
    std::istringstream lines(help.out.substr(help.out.find("Commands:\n")));
    std::vector<std::string> listed;
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 3 && line.starts_with("  ") && line[2] != ' ')
            listed.push_back(line.substr(2, line.find(' ', 2) - 2));
    std::vector<std::string> expected;
    for (const CommandCase &command : kCommands)
        expected.emplace_back(command.name);
    EXPECT_EQ(listed, expected) << help.out;
}

TEST(CommandTable, EveryCommandAnswersHelpVersionAndUsageErrorsAlike)
{
    const CommandResult version = cli({"--version"});
    ASSERT_EQ(version.status, 0);
    ASSERT_EQ(version.out.rfind("sarnith-cli ", 0), 0u) << version.out;
    for (const CommandCase &command : kCommands) {
        SCOPED_TRACE(command.name);
        for (const char *help : {"--help", "-h"}) {
            const CommandResult result = cli({command.name, help});
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out.rfind(std::string("Usage: ") + command.usage, 0), 0u) << result.out;
            EXPECT_NE(result.out.find("--version"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("(--option=VALUE)"), std::string::npos) << result.out;
            std::istringstream lines(result.out);
            for (std::string line; std::getline(lines, line);)
                EXPECT_LE(line.size(), 80u) << line;
        }
        CommandResult result = cli({command.name, "--version"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, version.out);
        EXPECT_EQ(result.err, "");

        result = cli({command.name, "--bogus", "x"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, usageError(command, "unknown option '--bogus'", usageLineOf(command, result.err)));

        result = cli({command.name, "--help=yes"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, usageError(command, "unknown option '--help=yes'", usageLineOf(command, result.err)));

        if (command.valueOption) {
            result = cli({command.name, "x", command.valueOption});
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, usageError(command, std::string(command.valueOption) + " needs a value",
                                             usageLineOf(command, result.err)));
        }
        if (command.operandError) {
            std::vector<std::string> arguments{command.name};
            if (command.valueOption)
                arguments.push_back(std::string(command.valueOption) + "=x");
            arguments.insert(arguments.end(), command.badOperands.begin(), command.badOperands.end());
            result = cli(arguments);
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, usageError(command, command.operandError, usageLineOf(command, result.err)));
        }
    }
}

TEST(CommandTable, UnknownOrMissingCommandsPointToTheOverview)
{
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{}, {"frobnicate"}}) {
        const CommandResult result = cli(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("\nUsage: sarnith-cli COMMAND [OPTIONS] ...\n"
                                  "Try 'sarnith-cli --help' for more information.\n"),
                  std::string::npos)
            << result.err;
    }
}

// Options given as --option=VALUE act as given apart, for a command that
// once parsed its own.
TEST(CommandTable, OrganiseTakesItsFolderAfterAnEqualsSign)
{
    ScratchDir dir("cli-table");
    fs::create_directory(dir / "store");
    writeFile(dir / "a.cab", "a");
    const CommandResult result = cli({"organise", "--to=" + (dir / "store").string(), "--", (dir / "a.cab").string()});
    EXPECT_EQ(result.status, 0) << result.output();
    EXPECT_EQ(readFile(dir / "store" / "a.cab"), "a");
    EXPECT_FALSE(fs::exists(dir / "a.cab"));
}
