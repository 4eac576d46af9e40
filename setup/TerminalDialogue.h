#pragma once

#include <string>
#include <string_view>

namespace sarnith::setup {

// setup's windows as a dialogue on standard input and output, one prompt per
// window. Every text goes through the terminal filter (names and the readme
// come from the package); messages of the error kind go to standard error,
// everything else to standard output. Answers are lines: typed at a terminal
// or one per line from a pipe.
class TerminalDialogue {
public:
    TerminalDialogue();

    // A line of text; an empty one is a blank line.
    void say(std::string_view text);
    // A message of the error kind.
    void sayError(std::string_view text);

    enum class Answer {
        First,
        Second,
        EndOfInput
    };
    // Asks to choose between two buttons, `first` being the default, which
    // Enter takes; each is its caption, "&" before its key letter. A button
    // is chosen by its letter or its caption, in any case; anything else asks
    // again.
    Answer choose(const char *first, const char *second);

    // Asks for the pass phrase after `prompt`, without echo at a terminal.
    // False at end of input. The caller wipes `passPhrase`.
    bool askHidden(const char *prompt, std::string &passPhrase);

private:
    void endAnswerLine();

    bool FTerminal;
};

// A button's caption as the terminal shows it: "&Next >" gives "[N]ext >".
std::string buttonText(const char *caption);

} // namespace sarnith::setup
