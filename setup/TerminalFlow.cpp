#include "setup/TerminalFlow.h"

#include "crypto/PassPhrase.h"
#include "package/InstallConsole.h"
#include "package/InstallEngine.h"
#include "package/PackageDescription.h"
#include "package/Unlock.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/SecureZero.h"
#include "platform/Terminal.h"
#include "platform/Utf8.h"
#include "setup/SetupTexts.h"
#include "setup/TerminalDialogue.h"

#include <cstdio>
#include <string_view>

namespace sarnith::setup {

namespace {

// What a text box shows at most; a longer readme is cut there.
constexpr std::size_t kReadmeBytes = 1 << 20;

// The pass phrase as typed, wiped on every way out.
struct PassPhrase {
    std::string bytes;
    ~PassPhrase() { secureZero(bytes); }
};

enum class GateEnd { Matched, Wrong, EndOfInput, Interrupted };

// The pass phrase dialog: asked until a pass phrase of a valid length
// decrypts the script (or proves wrong); a failed decryption of the script
// asks again, as the dialog stays open.
GateEnd passGate(TerminalDialogue &talk, const std::string &directory, const package::PackageDescription &package,
                 const DialogueInterrupts &interrupts)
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
            if (!package::unlockSetupScript(directory, package, key.bytes)) {
                talk.sayError(kWrongPassPhrase);
                return GateEnd::Wrong;
            }
        } catch (const package::EUnlockError &) {
            talk.sayError(kScriptDecryptionError);
            talk.say(kStatusError);
            continue;
        }
        try {
            package::unlockCabinet(directory, package, key.bytes);
        } catch (const package::EUnlockError &) {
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

void showReadme(TerminalDialogue &talk, const std::string &text)
{
    talk.say("");
    talk.say(kReadmeLine1);
    talk.say(kReadmeLine2);
    talk.say("");
    // One line of the text box a line here, whatever ends it.
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        talk.say(withoutTabs(rest.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + (rest.compare(end, 2, "\r\n") == 0 ? 2 : 1));
    }
    talk.say("");
}

std::string installedDirectory(const package::PackageDescription &package)
{
    try {
        return package::joinInstallDirectory(package::installRoot(), package.installDirectory);
    } catch (const package::InstallError &) {
        return package.installDirectory;
    }
}

TerminalEnd install(TerminalDialogue &talk, const std::string &directory,
                    const package::PackageDescription &package, const DialogueInterrupts &interrupts)
{
    package::InstallConsole progress(stdout);
    try {
        package::installScript(package::unlockedScriptPath(directory, package), progress);
    } catch (const package::InstallError &e) {
        std::fflush(stdout);
        talk.sayError(package::installFailureText(e));
        if (interrupts.signal())
            return Interrupted;
        talk.sayError(kInstallError + package.description + ".");
        return Failed;
    }
    talk.say("");
    talk.say(kCompleted);
    talk.say("");
    talk.say(kInstalledTo + installedDirectory(package));
    return Installed;
}

} // namespace

std::string readmeText(const std::string &packageDirectory, const std::string &name)
{
    if (name.empty())
        return kNoReadme;
    const std::string path = name.front() == '/' ? name : packageDirectory + "/" + name;
    std::string bytes(kReadmeBytes, '\0');
    try {
        File file = File::openRegular(path, File::Access::Read);
        bytes.resize(file.read(bytes.data(), bytes.size()));
    } catch (const EInOutError &) {
        return kNoReadme;
    }
    return isValidUtf8(bytes) ? bytes : latin1ToUtf8(bytes);
}

TerminalEnd runTerminalFlow(const std::string &packageDirectory, const DialogueInterrupts &interrupts)
{
    TerminalDialogue talk;
    // Read once at start, as the windows do.
    const package::PackageDescription package = package::readPackageDescription(packageDirectory);
    const std::string readme = readmeText(packageDirectory, package.readme);

    talk.say(package.title);
    talk.say("");
    switch (passGate(talk, packageDirectory, package, interrupts)) {
    case GateEnd::Matched:
        break;
    case GateEnd::Wrong:
        return Failed;
    case GateEnd::EndOfInput:
        return EndedByUser;
    case GateEnd::Interrupted:
        return Interrupted;
    }

    // A choice other than the default, or no answer at all, ends setup.
    auto chosenNext = [&](const char *other) {
        return talk.choose(kNext, other) == TerminalDialogue::Answer::First;
    };
    showReadme(talk, readme);
    if (!chosenNext(kExit))
        return interrupts.signal() ? Interrupted : EndedByUser;

    talk.say("");
    talk.say(kReadyLine1);
    talk.say(kReadyLine2);
    if (!chosenNext(kCancel))
        return interrupts.signal() ? Interrupted : EndedByUser;
    return install(talk, packageDirectory, package, interrupts);
}

} // namespace sarnith::setup
