#pragma once

#include <string>

namespace sarnith::platform {

// True when standard input is a terminal.
bool stdinIsTerminal();

// Shows `prompt` on standard error and reads one line from the terminal on
// standard input without echoing it; the line end is not kept. Reads at most
// `maxLength` bytes of the line (the rest is discarded) so that the text never
// moves in memory and can be wiped by the caller. False at end of input or on
// a read error.
bool readHiddenLine(const char *prompt, std::string &line, std::size_t maxLength = 1024);

// One answer of a dialogue on standard input and output: shows `prompt` on
// standard output and reads one line of standard input, a byte at a time so
// that what follows the line stays for the next answer when the answers come
// from a pipe. A final line without its line end counts; a CR before the line
// end is dropped; at most `maxLength` bytes are kept. With `hidden`, a
// terminal does not echo the line (the terminal's mode comes back on every
// way out, an interrupt or a termination included). False at end of input,
// and when a DialogueInterrupts has caught a signal.
bool readAnswer(const char *prompt, std::string &line, bool hidden, std::size_t maxLength = 1024);

// While one lives, an interrupt (SIGINT), a termination (SIGTERM), a
// hang-up (SIGHUP), a quit (SIGQUIT) or a closed pipe on the output
// (SIGPIPE) raises a flag instead of ending the program at once: a
// readAnswer waiting for a line returns false (the terminal's mode restored),
// and the dialogue stops at its next step, cleans up what it made and ends as
// the signal would have (endAsInterrupted). A second such signal ends the
// program at once. One lives at a time, on the program's main thread.
class DialogueInterrupts {
public:
    DialogueInterrupts();
    ~DialogueInterrupts();
    DialogueInterrupts(const DialogueInterrupts &) = delete;
    DialogueInterrupts &operator=(const DialogueInterrupts &) = delete;

    // The signal that arrived, 0 while none has.
    int signal() const;
    // Ends the program as the signal would have ended it.
    [[noreturn]] void endAsInterrupted() const;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is not open, so
// that no file the program opens later is taken for one of them.
void openStandardDescriptors();

} // namespace sarnith::platform
