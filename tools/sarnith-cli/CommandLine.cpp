#include "CommandLine.h"

#include "platform/PrintableText.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#ifndef SARNITH_VERSION
#define SARNITH_VERSION "unknown"
#endif

namespace sarnith::cli {

CommandLine::CommandLine(std::string command, std::string usage, std::string help, std::span<const OptionRow> table)
    : FCommand(std::move(command)), FUsage(std::move(usage)), FHelp(std::move(help)), FTable(table)
{
}

char CommandLine::letterOf(const char *name, char letter) const
{
    for (const OptionRow &row : FTable)
        if (std::strcmp(row.name, name) == 0 && row.letter)
            return row.letter;
    return letter;
}

void CommandLine::flag(const char *name, bool &into, char letter)
{
    FOptions.push_back({name, letterOf(name, letter), &into, nullptr});
}

void CommandLine::value(const char *name, std::optional<std::string> &into, char letter)
{
    FOptions.push_back({name, letterOf(name, letter), nullptr, &into});
}

const CommandLine::Option *CommandLine::find(const std::string &name) const
{
    for (const Option &option : FOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

const CommandLine::Option *CommandLine::findLetter(char letter) const
{
    for (const Option &option : FOptions)
        if (option.letter && option.letter == letter)
            return &option;
    return nullptr;
}

std::optional<int> CommandLine::parse(int argc, char **argv)
{
    bool optionsDone = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            FOperands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(FHelp.c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s\n", versionLine().c_str());
            return 0;
        }
        // "--name=value", "--name value", "-n value"
        std::string name;
        std::optional<std::string> inlineValue;
        const Option *option = nullptr;
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            if (equals != std::string::npos)
                inlineValue = arg.substr(equals + 1);
            option = find(name);
            name = "--" + name;
        } else if (arg.size() == 2) {
            option = findLetter(arg[1]);
            name = arg;
        }
        if (!option)
            return usageError("unknown option '" + arg + "'");
        if (option->flag) {
            if (inlineValue)
                return usageError(name + " takes no value");
            *option->flag = true;
        } else if (inlineValue) {
            *option->value = *inlineValue;
        } else if (i + 1 < argc) {
            *option->value = argv[++i];
        } else {
            return usageError(name + " needs a value");
        }
    }
    return std::nullopt;
}

int CommandLine::usageError(const std::string &message) const
{
    say(stderr, "sarnith-cli %s: %s\nUsage: %s\nTry 'sarnith-cli %s --help' for more information.\n", FCommand.c_str(),
        message.c_str(), FUsage.c_str(), FCommand.c_str());
    return kUsageError;
}

std::string versionLine()
{
    return std::string("sarnith-cli ") + SARNITH_VERSION;
}

void printError(const std::string &message)
{
    say(stderr, "sarnith-cli: %s\n", message.c_str());
}

void printWritten(const std::string &path, bool quiet)
{
    if (!quiet)
        say(stdout, "%s\n", path.c_str());
}

void say(std::FILE *to, const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    platform::printMessageV(to, format, arguments);
    va_end(arguments);
}

} // namespace sarnith::cli
