#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sarnith::test {

// A program run on a pseudo-terminal of its own, as a person at a terminal
// runs it from a shell: the test reads what it shows, types answers, looks at
// the terminal's mode and does what the shell does with a job (stop it, give
// the terminal its modes back, continue it). Every wait ends after 20 seconds
// at the most, with failure.
class PseudoTerminal {
public:
    // Starts `argv` (argv[0] a path) in `directory` with this process's
    // environment under the C.UTF-8 locale, changed by `environment`:
    // "NAME=VALUE" sets, "-NAME" removes. As from a shell with job control,
    // the program is the terminal's foreground job, in a process group of
    // its own under a session leader that waits for it and ends as it does,
    // so Ctrl-Z stops it. The screen is `rows` by `columns` (0: unknown).
    PseudoTerminal(const std::vector<std::string> &argv, const std::filesystem::path &directory,
                   const std::vector<std::string> &environment, int rows = 0, int columns = 0);
    // A program still running is killed.
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool started() const { return FPid > 0; }
    // Reads until `text` appears after what earlier waits found; false when
    // the program ends or falls silent first.
    bool waitFor(const std::string &text);
    // Types `keys` (a line ends with "\r", as the Enter key sends it).
    void type(const std::string &keys);
    // Whether the terminal echoes what is typed.
    bool echoing() const;
    // Waits until the terminal's echo is `on`, reading what the program shows.
    bool waitForEcho(bool on);
    // Turns the echo on or off, as a shell does when it takes the terminal.
    void setEchoing(bool on);
    // Sends `signal` to the program.
    void signal(int signal);
    // Waits until the program is stopped (or running again).
    bool waitForStopped(bool stopped);
    // Reads to the end and waits for the program: its exit status, or 128 +
    // the signal that ended it.
    int wait();
    // Everything the program showed so far.
    const std::string &transcript() const { return FTranscript; }

private:
    enum class Read {
        Some,
        Nothing,
        Closed
    };
    Read readSome(int milliseconds);
    // The program's process group: the terminal's foreground group.
    int program() const;
    template <typename Condition>
    bool waitUntil(Condition condition);

    int FMaster = -1;
    int FPid = -1;
    int FStatus = -1;
    std::string FTranscript;
    std::size_t FFound = 0;
};

} // namespace sarnith::test
