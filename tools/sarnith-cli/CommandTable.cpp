#include "Commands.h"

#include <string>
#include <string_view>
#include <vector>

namespace sarnith::cli {

namespace {

// One line a command.
const CommandRow *const kCommands[] = {
    &compressCommand, &encryptCommand, &decryptCommand, &packageCommand,
    &verifyCommand,   &installCommand, &searchCommand,  &organiseCommand,
};

constexpr int kNameColumn = 11;
// Where an option's description begins in --help, and how wide the text is.
constexpr std::size_t kOptionColumn = 23;
constexpr std::size_t kWidth = 80;

// The usage line's words: the program, the command, each option (in
// brackets unless required; a flag by its one-letter form where it has one),
// the operands.
std::vector<std::string> usageWords(const CommandRow &row)
{
    std::vector<std::string> words = {"sarnith-cli", row.name};
    for (const OptionRow &option : row.options) {
        std::string word =
            option.letter && !option.argument ? std::string{'-', option.letter} : std::string("--") + option.name;
        if (option.argument)
            word += std::string(" ") + option.argument;
        words.push_back(option.required ? word : "[" + word + "]");
    }
    if (*row.operands)
        words.emplace_back(row.operands);
    return words;
}

// `text`'s lines, each after `indent` spaces but the first, which follows
// what is already there.
std::string indentedLines(std::string_view text, std::size_t indent)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += std::string(indent, ' ');
    }
    return out + '\n';
}

std::string optionLine(const std::string &label, std::string_view help)
{
    std::string line = "  " + label;
    if (line.size() + 1 >= kOptionColumn)
        line += "\n" + std::string(kOptionColumn, ' ');
    else
        line.resize(kOptionColumn, ' ');
    return line + indentedLines(help, kOptionColumn);
}

} // namespace

std::string usageLine(const CommandRow &row)
{
    std::string line;
    for (const std::string &word : usageWords(row))
        line += (line.empty() ? "" : " ") + word;
    return line;
}

std::string commandHelp(const CommandRow &row)
{
    // The usage line wrapped under its first option.
    std::string text = "Usage:";
    const std::size_t indent = std::string("Usage: sarnith-cli ").size() + std::string_view(row.name).size() + 1;
    std::size_t column = text.size();
    for (const std::string &word : usageWords(row)) {
        if (column + 1 + word.size() > kWidth && column > indent) {
            text += "\n" + std::string(indent - 1, ' ');
            column = indent - 1;
        }
        text += " " + word;
        column += 1 + word.size();
    }
    text += "\n\n";
    text += row.description;
    text += '\n';
    for (const OptionRow &option : row.options) {
        std::string label =
            option.letter ? std::string{'-', option.letter} + ", --" + option.name : std::string("--") + option.name;
        if (option.argument)
            label += std::string(" ") + option.argument;
        text += optionLine(label, option.help);
    }
    text += optionLine("-h, --help", "show this help");
    text += optionLine("    --version", "show the version");
    text += "\n"
            "An option's value may also follow an equals sign (--option=VALUE); \"--\" ends\n"
            "the options.\n";
    if (*row.notes)
        text += std::string("\n") + row.notes;
    return text;
}

std::span<const CommandRow *const> commandTable()
{
    return kCommands;
}

int runCommand(const CommandRow &row, int argc, char **argv)
{
    CommandLine line(row.name, usageLine(row), commandHelp(row), row.options);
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
