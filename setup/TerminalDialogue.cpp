#include "setup/TerminalDialogue.h"

#include "platform/PrintableText.h"
#include "setup/SetupTexts.h"

#include <cctype>
#include <cstdio>

namespace sarnith::setup {

namespace {

// An answer is a word or two, a pass phrase at most 56 characters: a longer
// line is refused once this many bytes have come, without reading on.
constexpr std::size_t kAnswerBytes = 1024;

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

// "Next" of "&Next >": the caption's word, as an answer names it.
std::string captionWord(const char *caption)
{
    const std::string plain = plainCaption(caption);
    return trimmed(plain.substr(0, plain.find_first_of(" >")));
}

bool names(const std::string &answer, const char *caption)
{
    const char key = keyLetter(caption);
    if (key && answer.size() == 1 && answer[0] == key)
        return true;
    return answer == lowered(plainCaption(caption)) || answer == lowered(captionWord(caption));
}

// How many rows of a terminal `columns` wide a line of printable UTF-8 takes.
std::size_t rowsOf(const std::string &line, int columns)
{
    std::size_t characters = 0;
    for (unsigned char c : line)
        characters += (c & 0xC0) != 0x80;
    const std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : 80;
    return characters == 0 ? 1 : (characters + width - 1) / width;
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

std::string acceptedAnswers(const char *first, const char *second)
{
    auto one = [](const char *caption) {
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(keyLetter(caption))))) + " or "
               + captionWord(caption);
    };
    return "Please answer " + one(first) + ", " + one(second) + "; Enter is " + captionWord(first) + ".";
}

TerminalDialogue::TerminalDialogue() : FTerminal(platform::stdinIsTerminal()) {}

void TerminalDialogue::write(std::FILE *to, std::string_view text)
{
    std::fflush(stdout);
    if (FPromptOpen) {
        // The input ended at a prompt: what follows starts a line of its own.
        std::fputc('\n', stdout);
        std::fflush(stdout);
        FPromptOpen = false;
    }
    // Our own line breaks end lines; the filter sees one line at a time.
    for (;;) {
        const std::size_t end = text.find('\n');
        const std::string shown = platform::printableText(text.substr(0, end));
        std::fwrite(shown.data(), 1, shown.size(), to);
        std::fputc('\n', to);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    std::fflush(to);
}

void TerminalDialogue::say(std::string_view text)
{
    write(stdout, text);
}

void TerminalDialogue::sayError(std::string_view text)
{
    write(stderr, text);
}

TerminalDialogue::Reply TerminalDialogue::ask(const char *prompt, std::string &line, bool hidden)
{
    for (;;) {
        std::fflush(stdout);
        FPromptOpen = true;
        switch (FInput.readLine(prompt, line, hidden, kAnswerBytes)) {
        case platform::AnswerInput::Result::Line:
            // A terminal echoes the line end of what was typed; a pipe does not.
            if (!FTerminal)
                std::fputc('\n', stdout);
            FPromptOpen = false;
            return Reply::Line;
        case platform::AnswerInput::Result::TooLong:
            if (!FTerminal)
                std::fputc('\n', stdout);
            FPromptOpen = false;
            sayError(kTerminalAnswerTooLong);
            // At a terminal the rest of it is gone: ask afresh. From a pipe
            // the answers that follow are out of step: none is taken.
            if (FTerminal)
                continue;
            return Reply::TooLong;
        case platform::AnswerInput::Result::EndOfInput:
        case platform::AnswerInput::Result::Interrupted:
            return Reply::None;
        }
    }
}

TerminalDialogue::Answer TerminalDialogue::choose(const char *first, const char *second)
{
    const std::string prompt =
        buttonText(first) + " / " + buttonText(second) + ", Enter for " + plainCaption(first) + ": ";
    for (;;) {
        std::string line;
        if (ask(prompt.c_str(), line, false) != Reply::Line)
            return Answer::EndOfInput;
        const std::string answer = lowered(trimmed(line));
        if (answer.empty() || names(answer, first))
            return Answer::First;
        if (names(answer, second))
            return Answer::Second;
        say(acceptedAnswers(first, second));
    }
}

bool TerminalDialogue::askHidden(const char *prompt, std::string &passPhrase)
{
    const std::string shown = platform::printableText(prompt) + " ";
    return ask(shown.c_str(), passPhrase, true) == Reply::Line;
}

bool TerminalDialogue::pages(const std::vector<std::string> &lines) const
{
    if (!FTerminal || !platform::stdoutIsTerminal())
        return false;
    const platform::TerminalSize screen = platform::terminalSize();
    if (screen.rows < 3)
        return false;
    // The text, a blank line and the prompt after it must fit.
    std::size_t rows = 2;
    for (const std::string &line : lines)
        rows += rowsOf(platform::printableText(line), screen.columns);
    return rows > static_cast<std::size_t>(screen.rows);
}

bool TerminalDialogue::showText(const std::vector<std::string> &lines)
{
    if (!pages(lines)) {
        for (const std::string &line : lines)
            say(platform::printableText(line));
        return true;
    }
    // Keys typed ahead wait for their page, unseen.
    struct Held {
        explicit Held(platform::AnswerInput &input) : FInput(input) { FInput.holdKeys(); }
        ~Held() { FInput.releaseKeys(); }
        platform::AnswerInput &FInput;
    } held(FInput);
    std::size_t shownRows = 0;
    for (const std::string &line : lines) {
        const std::string shown = platform::printableText(line);
        // Measured again at each page: the window may have changed size.
        const platform::TerminalSize screen = platform::terminalSize();
        const std::size_t rows = rowsOf(shown, screen.columns);
        const std::size_t page = screen.rows > 1 ? static_cast<std::size_t>(screen.rows) - 1 : 1;
        if (shownRows > 0 && shownRows + rows > page) {
            for (;;) {
                char key = 0;
                std::fflush(stdout);
                const auto result = FInput.readKey(kTerminalMore, key);
                // The prompt goes, so the text reads on without it.
                const std::string blank = "\r" + std::string(sizeof kTerminalMore - 1, ' ') + "\r";
                std::fwrite(blank.data(), 1, blank.size(), stdout);
                // Ctrl-D, as the end of the input at a prompt.
                if (result != platform::AnswerInput::Result::Line || key == '\x04')
                    return false;
                if (key == 'q' || key == 'Q')
                    return true;
                if (key == ' ' || key == '\n' || key == '\r')
                    break;
            }
            shownRows = 0;
        }
        say(shown);
        shownRows += rows;
    }
    return true;
}

} // namespace sarnith::setup
