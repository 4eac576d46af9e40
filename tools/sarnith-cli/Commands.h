#pragma once

// The command table of sarnith-cli. Every command is one row: its name, the
// line the overview (sarnith-cli --help) shows for it, its options and
// operands, the text of its --help, how many operands it takes and how to
// make it. The usage line and the whole --help are made from the row, the
// same way for every command, and main() parses every command's arguments
// through CommandLine (--help, --version, --opt=value, usage errors) before
// the command runs.
//
// Adding a command: a file NameCommand.cpp that defines a Command and its
// row, `extern const CommandRow nameCommand` below, one line in CommandTable.cpp
// and the file in CMakeLists.txt.

#include "CommandLine.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <span>

namespace sarnith::cli {

// One run of one command: declare() binds the command's options to its
// fields, run() works with what the parse filled in.
class Command {
public:
    virtual ~Command() = default;
    virtual void declare(CommandLine &line) = 0;
    // Called only after a parse without a usage error, with the operands
    // counted; returns the process's exit status.
    virtual int run(const CommandLine &line) = 0;
};

constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

struct CommandRow {
    const char *name;
    // The overview's description; further lines begin with "\n".
    const char *summary;
    // Its options, in the order the usage line and --help show them.
    std::span<const OptionRow> options;
    // Its operands as the usage line shows them ("FILE...").
    const char *operands;
    // What --help says before the options (what the command does) and after
    // them (what it prints, its exit status); lines end in "\n".
    const char *description;
    const char *notes;
    // How many operands the command takes, and the usage error otherwise.
    std::size_t minOperands, maxOperands;
    const char *operandError;
    std::unique_ptr<Command> (*make)();
};

extern const CommandRow compressCommand;
extern const CommandRow encryptCommand;
extern const CommandRow decryptCommand;
extern const CommandRow packageCommand;
extern const CommandRow verifyCommand;
extern const CommandRow installCommand;
extern const CommandRow searchCommand;
extern const CommandRow organiseCommand;

// Every command, in the order the overview lists them.
std::span<const CommandRow *const> commandTable();

// Finds the command, parses its arguments (those after its name) and runs it;
// returns the exit status.
int runCommand(const CommandRow &row, int argc, char **argv);

// What `sarnith-cli --help` prints, made from the table.
std::string overviewHelp();

// A command's one usage line, without "Usage: "; and its whole --help.
std::string usageLine(const CommandRow &row);
std::string commandHelp(const CommandRow &row);

} // namespace sarnith::cli
