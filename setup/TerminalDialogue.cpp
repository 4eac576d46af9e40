#include "setup/TerminalDialogue.h"

#include "platform/PrintableText.h"
#include "platform/Terminal.h"

#include <cctype>
#include <cstdio>

namespace sarnith::setup {

namespace {

// An answer is a word or two; a longer line is cut, not kept whole.
constexpr std::size_t kAnswerBytes = 1024;

void writeLine(std::FILE *to, std::string_view text)
{
    const std::string shown = platform::printableText(text);
    std::fwrite(shown.data(), 1, shown.size(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

std::string lowered(std::string_view text)
{
    std::string out;
    for (char c : text)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    const std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

// The caption without its "&", and its key letter.
std::string plainCaption(const char *caption)
{
    std::string plain;
    for (const char *c = caption; *c; ++c)
        if (*c != '&')
            plain += *c;
    return plain;
}

char keyLetter(const char *caption)
{
    for (const char *c = caption; *c; ++c)
        if (c[0] == '&' && c[1])
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c[1])));
    return 0;
}

bool names(const std::string &answer, const char *caption)
{
    const char key = keyLetter(caption);
    if (key && answer.size() == 1 && answer[0] == key)
        return true;
    const std::string plain = lowered(plainCaption(caption));
    // "next" as well as "next >".
    return answer == plain || answer == trimmed(plain.substr(0, plain.find_first_of(" >")));
}

} // namespace

std::string buttonText(const char *caption)
{
    std::string text;
    for (const char *c = caption; *c; ++c) {
        if (c[0] == '&' && c[1]) {
            text += '[';
            text += *++c;
            text += ']';
        } else {
            text += *c;
        }
    }
    return text;
}

TerminalDialogue::TerminalDialogue() : FTerminal(platform::stdinIsTerminal()) {}

void TerminalDialogue::say(std::string_view text)
{
    writeLine(stdout, text);
}

void TerminalDialogue::sayError(std::string_view text)
{
    std::fflush(stdout);
    writeLine(stderr, text);
}

void TerminalDialogue::endAnswerLine()
{
    // A terminal echoes the line end of what was typed; a pipe does not.
    if (!FTerminal) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

TerminalDialogue::Answer TerminalDialogue::choose(const char *first, const char *second)
{
    const std::string prompt =
        buttonText(first) + " / " + buttonText(second) + ", Enter for " + plainCaption(first) + ": ";
    for (;;) {
        std::fflush(stdout);
        std::string line;
        if (!platform::readAnswer(prompt.c_str(), line, false, kAnswerBytes))
            return Answer::EndOfInput;
        endAnswerLine();
        const std::string answer = lowered(trimmed(line));
        if (answer.empty() || names(answer, first))
            return Answer::First;
        if (names(answer, second))
            return Answer::Second;
    }
}

bool TerminalDialogue::askHidden(const char *prompt, std::string &passPhrase)
{
    std::fflush(stdout);
    const std::string shown = platform::printableText(prompt) + " ";
    if (!platform::readAnswer(shown.c_str(), passPhrase, true, kAnswerBytes))
        return false;
    endAnswerLine();
    return true;
}

} // namespace sarnith::setup
