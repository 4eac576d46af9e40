#pragma once

// Inside the terminal's answers: the changed mode of one answer and the
// signals around it. Used by AnswerInput only.

#include <csignal>
#include <memory>

namespace sarnith::platform::terminalmode {

// What a living DialogueInterrupts turns into a flag: the signals, whether
// one lives, and the signal it caught (0 while none has).
sigset_t caughtSignals();
bool catching();
int caughtSignal();

class EndingHandlers;

// One answer's wait. With Hidden or Key, the terminal on standard input has
// its echo off (and, for a key, its line editing off) while this lives, and
// is as it was afterwards. The program's end by
// any signal that would end it restores the mode first. A stop (Ctrl-Z) and a
// continue are not acted on in the handlers: they are flags the owner takes
// while it waits (stopRequested, continued), so that the owner can show its
// prompt again. The mode is left alone when standard input is not a
// terminal.
class AnswerMode {
public:
    enum class Kind {
        Echo,
        Hidden,
        Key
    };
    explicit AnswerMode(Kind kind);
    ~AnswerMode();
    AnswerMode(const AnswerMode &) = delete;
    AnswerMode &operator=(const AnswerMode &) = delete;

    bool active() const { return FActive; }
    // Blocked while this lives, so that they reach the owner only while it
    // waits with `waitMask()` (a check and a wait in one step): whatever a
    // DialogueInterrupts catches and, with the mode changed, the stop and
    // the continue.
    const sigset_t &waitMask() const { return FOldMask; }

    // A stop was asked for (Ctrl-Z): gives the terminal back as it was, stops
    // the program as the stop would have, and changes the mode again once
    // continued. True when the caller should show its prompt again.
    bool stopIfRequested();
    // After a continue by anyone (kill -CONT after kill -STOP): the mode
    // again, whatever the terminal was set to meanwhile.
    void reapplyIfContinued();
    // Throws away what was typed and not yet read.
    void discardTyped() const;

private:
    void apply(int when) const;

    bool FActive = false;
    Kind FKind;
    sigset_t FOldMask;
    struct sigaction FOldStop;
    struct sigaction FOldContinue;
    std::unique_ptr<EndingHandlers> FEnding;
};

} // namespace sarnith::platform::terminalmode
