#pragma once

// The command table of sarnith-cli. Every command is one row: its name, the
// line the overview (sarnith-cli --help) shows for it, its usage line, its
// --help text, how many operands it takes and how to make it. main() parses
// every command's arguments the same way through CommandLine (--help,
// --version, --opt=value, usage errors) before the command runs.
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
    // The one usage line, without "Usage: ".
    const char *usage;
    // What --help prints.
    const char *help;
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

} // namespace sarnith::cli
