#include "Commands.h"

#include <string>

namespace sarnith::cli {

namespace {

// One line a command.
const CommandRow *const kCommands[] = {
    &compressCommand, &encryptCommand, &decryptCommand, &packageCommand,
    &verifyCommand,   &installCommand, &searchCommand,  &organiseCommand,
};

constexpr int kNameColumn = 11;

} // namespace

std::span<const CommandRow *const> commandTable()
{
    return kCommands;
}

int runCommand(const CommandRow &row, int argc, char **argv)
{
    CommandLine line(row.name, row.usage, row.help);
    const std::unique_ptr<Command> command = row.make();
    command->declare(line);
    if (auto status = line.parse(argc, argv))
        return *status;
    const std::size_t count = line.operands().size();
    if (count < row.minOperands || count > row.maxOperands)
        return line.usageError(row.operandError);
    return command->run(line);
}

std::string overviewHelp()
{
    std::string text = "Usage: sarnith-cli COMMAND [OPTIONS] ...\n"
                       "\n"
                       "Commands:\n";
    for (const CommandRow *row : kCommands) {
        std::string name = row->name;
        name.resize(std::max<std::size_t>(name.size() + 1, kNameColumn), ' ');
        text += "  " + name;
        for (const char *c = row->summary; *c; ++c) {
            text += *c;
            if (*c == '\n')
                text += std::string(2 + kNameColumn, ' ');
        }
        text += '\n';
    }
    text += "\n"
            "Run 'sarnith-cli COMMAND --help' for the options of a command;\n"
            "'sarnith-cli --version' shows the version.\n";
    return text;
}

} // namespace sarnith::cli
