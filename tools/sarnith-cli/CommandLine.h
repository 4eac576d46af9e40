#pragma once

// The command line of one sarnith-cli command, parsed the same way for every
// command: long options as "--name VALUE" or "--name=VALUE", flags, single-letter
// aliases, "--" ending the options, and the texts every command shares (--help,
// --version, and a usage error as one line of usage and a pointer to --help).

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sarnith::cli {

// One option of a command, as its usage line and its --help show it.
struct OptionRow {
    const char *name;     // given as --name
    char letter;          // its one-letter form (-q), or 0
    const char *argument; // what its value is called ("NAME"); nullptr for a flag
    bool required;        // bare in the usage line, otherwise in brackets
    const char *help;     // its --help text; a "\n" begins each further line
};

class CommandLine {
public:
    // `command` as the user types it ("compress"); `usage` the command's usage
    // line without "Usage: " ("sarnith-cli compress --name NAME ... FILE...");
    // `help` the whole text --help prints; `table` the command's options,
    // where the one-letter forms come from.
    CommandLine(std::string command, std::string usage, std::string help, std::span<const OptionRow> table = {});

    // A flag such as --self-extracting; `letter` adds a one-letter form (-q)
    // to the table's.
    void flag(const char *name, bool &into, char letter = 0);
    // An option that takes a value; given twice, the last one counts.
    void value(const char *name, std::optional<std::string> &into, char letter = 0);

    // Parses the arguments after the command's name. Returns the exit status
    // to end with at once (0 after --help or --version, 2 after a usage error,
    // both already printed), or nothing to go on.
    std::optional<int> parse(int argc, char **argv);

    // The arguments that are not options, in their order.
    const std::vector<std::string> &operands() const { return FOperands; }

    // Prints "sarnith-cli COMMAND: message", the usage line and the pointer to
    // --help on standard error; returns the usage error's exit status, 2.
    int usageError(const std::string &message) const;

private:
    struct Option {
        std::string name;
        char letter;
        bool *flag;
        std::optional<std::string> *value;
    };
    const Option *find(const std::string &name) const;
    const Option *findLetter(char letter) const;

    char letterOf(const char *name, char letter) const;

    std::string FCommand, FUsage, FHelp;
    std::span<const OptionRow> FTable;
    std::vector<Option> FOptions;
    std::vector<std::string> FOperands;
};

// "sarnith-cli 6.2": what --version prints, for every command.
std::string versionLine();

// The usage error's exit status.
constexpr int kUsageError = 2;

// Prints "sarnith-cli: " and the message on standard error.
void printError(const std::string &message);

// fprintf through the one printer of outside text (printMessage): every "%s"
// argument is outside text, its controls and line breaks shown as '?', so a
// name can neither send escape sequences nor start a line of its own. Text
// of our own with several lines goes in the format, or through fputs.
void say(std::FILE *to, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Reports a file the command wrote, one line on standard output, unless the
// user asked for quiet.
void printWritten(const std::string &path, bool quiet);

} // namespace sarnith::cli
