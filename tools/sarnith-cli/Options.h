#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The command line of one command: options that take a value ("--name NAME"
// or "--name=NAME"), options that stand alone ("--self-extracting"), and the
// operands, everything else ("-" included, and all after "--").
struct Options {
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    std::vector<std::string> operands;
    bool help = false; // -h or --help

    std::optional<std::string> value(const std::string &option) const;
    bool flag(const std::string &option) const { return flags.count(option) > 0; }
};

// Reads the arguments after the command's name. On a usage error (an unknown
// option, a missing value) prints it with the usage to standard error and
// returns std::nullopt.
std::optional<Options> parseOptions(int argc, char **argv, const std::set<std::string> &valueOptions,
                                    const std::set<std::string> &flagOptions, const char *command,
                                    const char *usage);

// Prints a usage error of `command` and the usage; returns the exit status 2.
int usageError(const char *command, const char *usage, const std::string &message);
