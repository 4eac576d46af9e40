#pragma once

// The texts of setup's windows and messages, typos included: users and the
// documentation quote them as they stand.

namespace sarnith::setup {

inline constexpr char kApplicationTitle[] = "Secure Setup";
// The caption of the three dialogs: a no-break space, so the title bar shows nothing.
inline constexpr char16_t kNoBreakSpace = u'\u00A0';

// Readme window.
inline constexpr char kReadmeLine1[] = "Please read this information carefully.";
inline constexpr char kReadmeLine2[] = "To see more text use the scrollbar";
inline constexpr char kNoReadme[] = "No Readme Information Available";
inline constexpr char kExit[] = "&Exit";
inline constexpr char kNext[] = "&Next >";
inline constexpr char kCancel[] = "&Cancel";

// Pass phrase dialog.
inline constexpr char kGateTitle[] = "Vantrel Secure Setup v1.0";
inline constexpr char kGateMaker[] = "by Vantrel Corp.";
inline constexpr char kGateLine1[] = "Before setup can run you must enter the Pass Phrase required to";
inline constexpr char kGateLine2[] = "decrypt the setup files.";
inline constexpr char kGateLine3[] = "Please ensure you enter the pass phrase correctly.";
inline constexpr char kPassPhrasePrompt[] = "Pass Phrase:";
inline constexpr char kWorking[] = "Working...";
inline constexpr char kDone[] = "Ok, Done";
inline constexpr char kStatusError[] = "Error!";
inline constexpr char kScriptDecryptionError[] =
    "An error occured while trying to perform decryption.  Please contact the person you recieved this setup "
    "package from.";
inline constexpr char kCabinetDecryptionError[] =
    "An error occured while trying to perform decryption.  Please contact the person/company you recieved this "
    "setup package from.";
inline constexpr char kWrongPassPhrase[] = "Sorry, you entered an inccorect pass phrase.";
inline constexpr char kMatched[] = "Your Pass Phrase has matched.  Setup will now continue.";

// Ready window.
inline constexpr char kReadyLine1[] = "Setup is ready to proceed with the installation.";
inline constexpr char kReadyLine2[] = "Click Next to continue";
inline constexpr char kCompleted[] = "Setup has completed successfully";
inline constexpr char kInstalledTo[] = "Files installed to: ";
inline constexpr char kInstallError[] = "An error occured while trying to Install ";

// The terminal dialogue's own words where a window's text speaks of the
// mouse or the screen, and for what only the terminal needs.
inline constexpr char kTerminalReadyLine2[] = "Press Enter to continue";
inline constexpr char kTerminalReadmePaged[] =
    "It is shown a page at a time: Enter or space for more, Q to skip the rest.";
inline constexpr char kTerminalMore[] = "-- More: Enter or space, Q to skip --";
inline constexpr char kTerminalNothingInstalled[] = "Setup has ended; nothing was installed.";
inline constexpr char kTerminalAnswerTooLong[] = "That answer is longer than 1024 bytes; it is not taken.";

} // namespace sarnith::setup
