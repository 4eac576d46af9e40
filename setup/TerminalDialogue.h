#pragma once

#include "platform/Terminal.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::setup {

// setup's windows as a dialogue on standard input and output, one prompt per
// window. Messages of the error kind go to standard error, everything else
// to standard output. Answers are lines: typed at a terminal or one per line
// from a pipe.
class TerminalDialogue {
public:
    TerminalDialogue();

    // Our own text, each of its line breaks ending a line; an empty one is a
    // blank line. Everything else in it goes through the terminal filter, so
    // outside text (a name, a title) that could hold a line break must have
    // been filtered on its own first. Begins on a new line when a prompt is
    // still open (the input ended at it).
    void say(std::string_view text);
    // A message of the error kind.
    void sayError(std::string_view text);

    enum class Answer {
        First,
        Second,
        // The end of the input, a signal, or an answer from a pipe that is
        // too long to be one (the rest is not read; it is said why).
        EndOfInput
    };
    // Asks to choose between two buttons, `first` being the default, which
    // Enter takes; each is its caption, "&" before its key letter. A button
    // is chosen by its letter or its caption, in any case; anything else is
    // answered with the answers taken and asked again.
    Answer choose(const char *first, const char *second);

    // Asks for the pass phrase after `prompt`, without echo at a terminal.
    // False at the end of input (or as for EndOfInput). The caller wipes
    // `passPhrase`.
    bool askHidden(const char *prompt, std::string &passPhrase);

    // Whether `lines` are shown a page at a time: at a terminal (input and
    // output), when they do not fit on its screen.
    bool pages(const std::vector<std::string> &lines) const;
    // Shows `lines`, each one line of outside text: a page at a time when
    // pages() says so, Enter or space showing the next, Q skipping the rest.
    // False when the input ended (Ctrl-D) or a signal came meanwhile.
    bool showText(const std::vector<std::string> &lines);

private:
    // A reply read for a prompt: a line, or why there is none.
    enum class Reply {
        Line,
        TooLong,
        None
    };
    Reply ask(const char *prompt, std::string &line, bool hidden);
    void write(std::FILE *to, std::string_view text);

    bool FTerminal;
    // A prompt is shown and its answer's line has not ended.
    bool FPromptOpen = false;
    platform::AnswerInput FInput;
};

// A button's caption as the terminal shows it: "&Next >" gives "[N]ext >".
std::string buttonText(const char *caption);

// The answers a choice takes, named after a wrong one.
std::string acceptedAnswers(const char *first, const char *second);

} // namespace sarnith::setup
