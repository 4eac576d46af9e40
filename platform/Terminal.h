#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace sarnith::platform {

namespace terminalmode {
class AnswerMode;
}

// True when standard input (standard output) is a terminal.
bool stdinIsTerminal();
bool stdoutIsTerminal();

// The size of the terminal on standard output; zeros when it is not one or
// does not say.
struct TerminalSize {
    int rows = 0;
    int columns = 0;
};
TerminalSize terminalSize();

// Shows `prompt` on standard error and reads one line from the terminal on
// standard input without echoing it; the line end is not kept. Of a line
// longer than `maxLength` bytes the first `maxLength` come, the rest is not
// read (the caller's own length check refuses it). False at the end of input
// or on a read error. The text never moves in memory and can be wiped by the
// caller.
bool readHiddenLine(const char *prompt, std::string &line, std::size_t maxLength = 1024);

// The answers of a dialogue on standard input, one after another. Input is
// read in blocks; what follows a line stays here for the next answer, so one
// AnswerInput serves the whole dialogue. A final line without its line end
// counts; a CR before the line end is dropped. While the terminal's mode is
// changed (a hidden answer, a key), it comes back on every way out: an answer,
// an error, a signal that ends the program; a stop (Ctrl-Z) gives the
// terminal back as it was and a continue changes it again, so a hidden answer
// stays hidden after `fg`. The buffer is wiped as answers leave it.
class AnswerInput {
public:
    enum class PromptTo {
        Output,
        Error
    };
    explicit AnswerInput(PromptTo promptTo = PromptTo::Output);
    ~AnswerInput();
    AnswerInput(const AnswerInput &) = delete;
    AnswerInput &operator=(const AnswerInput &) = delete;

    enum class Result {
        Line,
        EndOfInput,
        // Longer than the limit: refused once the limit is passed, without
        // reading the rest; `line` holds its first `maxLength` bytes. At a
        // terminal the rest of what was typed is discarded, so the next
        // answer starts afresh.
        TooLong,
        // A DialogueInterrupts has caught a signal.
        Interrupted
    };
    // Shows `prompt` and reads one line of at most `maxLength` bytes (the
    // line end not counted) into `line`, which never grows past that, so the
    // caller can wipe it. With `hidden`, a terminal does not echo it.
    Result readLine(const char *prompt, std::string &line, bool hidden, std::size_t maxLength = 1024);
    // Shows `prompt` and reads one key pressed at the terminal, without echo
    // and without waiting for Enter (which gives '\n'). Keys that send several
    // bytes (an arrow) give them one after another.
    Result readKey(const char *prompt, char &key);
    // Between these, the terminal stays as readKey wants it, so keys typed
    // ahead between two readKey calls are neither echoed nor held back for
    // a line end. Keys still unread at the end are dropped: they were typed
    // for the keys, not as the next answer.
    void holdKeys();
    void releaseKeys();

private:
    enum class Mode {
        Echo,
        Hidden,
        Key
    };
    Result read(const char *prompt, Mode mode, std::string &line, std::size_t maxLength);
    void writePrompt(const char *prompt) const;
    // Wipes the first `count` bytes held.
    void forget(std::size_t count);
    // What the bytes held already answer: a key, a whole line, a line over
    // the limit (ended, or still being typed); Nothing while a line is still
    // coming, its bytes then moved to the buffer's start to make room.
    enum class Held {
        Nothing,
        Answer,
        TooLongLine,
        TooLongBegun
    };
    Held takeHeld(Mode mode, std::string &line, std::size_t maxLength);
    // At the end of the input (or a read error): a last line without its
    // line end still counts.
    Result takeLast(Mode mode, std::string &line, std::size_t maxLength);

    int FPromptFd;
    std::unique_ptr<terminalmode::AnswerMode> FHeldKeys;
    std::array<char, 4096> FBuffer{};
    std::size_t FBegin = 0;
    std::size_t FEnd = 0;
};

// While one lives, an interrupt (SIGINT), a termination (SIGTERM), a
// hang-up (SIGHUP), a quit (SIGQUIT) or a broken pipe (SIGPIPE, as in
// `./SETUP.EXE | head`) raises a flag instead of ending the program at once: an
// AnswerInput waiting for an answer returns Interrupted (the terminal's mode
// restored), and the dialogue stops at its next step, cleans up what it made
// and ends as the signal would have (endAsInterrupted). A second such signal
// ends the program at once, a second broken pipe excepted. One lives at a time, on the program's main thread.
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
