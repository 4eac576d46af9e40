#include "Options.h"

#include <cstdio>

std::optional<std::string> Options::value(const std::string &option) const
{
    auto it = values.find(option);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

int usageError(const char *command, const char *usage, const std::string &message)
{
    std::fprintf(stderr, "sarnith-cli %s: %s\n\n%s", command, message.c_str(), usage);
    return 2;
}

std::optional<Options> parseOptions(int argc, char **argv, const std::set<std::string> &valueOptions,
                                    const std::set<std::string> &flagOptions, const char *command,
                                    const char *usage)
{
    Options options;
    bool optionsDone = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            options.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (flagOptions.count(arg)) {
            options.flags.insert(arg);
        } else {
            const auto equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            if (!valueOptions.count(name)) {
                usageError(command, usage, "unknown option '" + arg + "'");
                return std::nullopt;
            }
            if (equals != std::string::npos) {
                options.values[name] = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                options.values[name] = argv[++i];
            } else {
                usageError(command, usage, "missing value for '" + arg + "'");
                return std::nullopt;
            }
        }
    }
    return options;
}
