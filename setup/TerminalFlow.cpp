#include "setup/TerminalFlow.h"

#include "crypto/PassPhrase.h"
#include "package/InstallConsole.h"
#include "package/InstallEngine.h"
#include "package/PackageDescription.h"
#include "package/Readme.h"
#include "package/Unlock.h"
#include "platform/PrintableText.h"
#include "platform/SecureZero.h"
#include "platform/Terminal.h"
#include "platform/Utf8.h"
#include "setup/SetupTexts.h"
#include "setup/TerminalDialogue.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace sarnith::setup {

namespace {

// The pass phrase as typed, wiped on every way out.
struct PassPhrase {
    std::string bytes;
    ~PassPhrase() { platform::secureZero(bytes); }
};

enum class GateEnd {
    Matched,
    Wrong,
    EndOfInput,
    Interrupted
};

// The pass phrase dialog: asked until a pass phrase of a valid length
// decrypts the script (or proves wrong); a failed decryption of the script
// asks again, as the dialog stays open.
GateEnd passGate(TerminalDialogue &talk, package::PackageGate &gate, const platform::DialogueInterrupts &interrupts)
{
    talk.say(kGateTitle);
    talk.say(kGateMaker);
    talk.say("");
    talk.say(kGateLine1);
    talk.say(kGateLine2);
    talk.say(kGateLine3);
    for (;;) {
        PassPhrase key;
        if (!talk.askHidden(kPassPhrasePrompt, key.bytes))
            return interrupts.signal() ? GateEnd::Interrupted : GateEnd::EndOfInput;
        const crypto::PassPhraseProblem problem = crypto::checkPassPhrase(key.bytes);
        if (problem != crypto::PassPhraseProblem::None) {
            talk.sayError(crypto::passPhraseProblemText(problem));
            continue;
        }
        talk.say(kWorking);
        try {
            if (!gate.unlockSetupScript(key.bytes)) {
                talk.sayError(kWrongPassPhrase);
                return GateEnd::Wrong;
            }
        } catch (const package::UnlockError &) {
            talk.sayError(kScriptDecryptionError);
            talk.say(kStatusError);
            continue;
        }
        try {
            gate.unlockCabinet(key.bytes);
        } catch (const package::UnlockError &) {
            talk.sayError(kCabinetDecryptionError);
            talk.say(kStatusError);
            talk.sayError(kWrongPassPhrase);
            return GateEnd::Wrong;
        }
        if (interrupts.signal())
            return GateEnd::Interrupted;
        talk.say(kDone);
        talk.say(kMatched);
        return GateEnd::Matched;
    }
}

// A tab moves to the next column of eight, as in the text box; the terminal
// filter would show it as a control.
std::string withoutTabs(std::string_view line)
{
    std::string out;
    for (char c : line) {
        if (c == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out += c;
    }
    return out;
}

// The readme window's text box: one line of the text a line here, whatever
// ends it. False when the input ended while it was shown a page at a time.
bool showReadme(TerminalDialogue &talk, const std::string &text)
{
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        lines.push_back(withoutTabs(rest.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + (rest.compare(end, 2, "\r\n") == 0 ? 2 : 1));
    }
    talk.say("");
    talk.say(kReadmeLine1);
    // The window's second line speaks of its scroll bar; here the text comes
    // whole, or a page at a time on a screen too small for it.
    if (talk.pages(lines))
        talk.say(kTerminalReadmePaged);
    talk.say("");
    if (!talk.showText(lines))
        return false;
    talk.say("");
    return true;
}

// The installation's progress, one line per file; a signal stops it before
// the next file.
class TerminalProgress : public package::InstallConsole {
public:
    explicit TerminalProgress(const platform::DialogueInterrupts &interrupts)
        : InstallConsole(stdout), FInterrupts(interrupts)
    {
    }

    bool cancelled() override { return FInterrupts.signal() != 0; }

private:
    const platform::DialogueInterrupts &FInterrupts;
};

TerminalEnd install(TerminalDialogue &talk, const package::PackageGate &gate,
                    const package::PackageDescription &package, const platform::DialogueInterrupts &interrupts)
{
    TerminalProgress progress(interrupts);
    package::InstallResult result;
    try {
        result = package::installUnlocked(gate, progress);
    } catch (const package::InstallError &e) {
        std::fflush(stdout);
        talk.sayError(package::installFailureText(e));
        if (interrupts.signal())
            return Interrupted;
        talk.sayError(kInstallError + platform::printableText(package.description) + ".");
        return Failed;
    }
    talk.say("");
    talk.say(kCompleted);
    talk.say("");
    talk.say(kInstalledTo + package::installedLocation(result.directories));
    return Installed;
}

} // namespace

std::string readmeText(const std::string &packageDirectory, const std::string &name)
{
    const std::optional<std::string> bytes = package::readReadme(packageDirectory, name);
    if (!bytes)
        return kNoReadme;
    return platform::isValidUtf8(*bytes) ? *bytes : platform::latin1ToUtf8(*bytes);
}

TerminalEnd runTerminalFlow(const std::string &packageDirectory, const platform::DialogueInterrupts &interrupts)
{
    TerminalDialogue talk;
    // Read once at start, as the windows do.
    const package::PackageDescription package = package::readPackageDescription(packageDirectory);
    const std::string readme = readmeText(packageDirectory, package.readme);

    talk.say(platform::printableText(package.title));
    talk.say("");
    // The gate holds the unlocked script and cabinet until setup ends.
    package::PackageGate gate(packageDirectory, package);
    switch (passGate(talk, gate, interrupts)) {
    case GateEnd::Matched:
        break;
    case GateEnd::Wrong:
        return Failed;
    case GateEnd::EndOfInput:
        talk.say(kTerminalNothingInstalled);
        return EndedByUser;
    case GateEnd::Interrupted:
        talk.say(kTerminalNothingInstalled);
        return Interrupted;
    }

    // A choice other than the default, or no answer at all, ends setup
    // before anything is installed, and says so.
    auto endedByUser = [&] {
        talk.say(kTerminalNothingInstalled);
        return interrupts.signal() ? Interrupted : EndedByUser;
    };
    auto chosenNext = [&](const char *other) { return talk.choose(kNext, other) == TerminalDialogue::Answer::First; };
    if (!showReadme(talk, readme) || !chosenNext(kExit))
        return endedByUser();

    talk.say("");
    talk.say(kReadyLine1);
    talk.say(kTerminalReadyLine2);
    if (!chosenNext(kCancel))
        return endedByUser();
    return install(talk, gate, package, interrupts);
}

} // namespace sarnith::setup
