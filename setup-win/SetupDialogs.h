#pragma once

#include "package/PackageDescription.h"
#include "setup-win/DialogKit.h"

#include <string>

namespace sarnith::package {
class PackageGate;
}

namespace sarnith::setup {

// The pass phrase dialog: the gate. run() gives Matched once the script
// and the cabinet are decrypted, Ended when the program is to end (Cancel, a
// wrong pass phrase, a cabinet that cannot be decrypted).
class GateDialog : public ModalDialog {
public:
    enum Outcome : INT_PTR {
        Ended = 1,
        Matched = 2
    };
    explicit GateDialog(package::PackageGate &gate);

private:
    HWND create() override;
    void command(int id, int code) override;
    void next();
    void setStatus(const char *text);

    package::PackageGate &FGate;
    HWND FEdit = nullptr;
    HWND FStatus = nullptr;
};

// The readme window: NextChosen or ExitChosen.
class ReadmeDialog : public ModalDialog {
public:
    enum Outcome : INT_PTR {
        ExitChosen = 1,
        NextChosen = 2
    };
    explicit ReadmeDialog(std::wstring text);
    ~ReadmeDialog() override;

private:
    HWND create() override;
    void command(int id, int code) override;
    HBRUSH editColour(HDC dc, HWND edit) override;

    std::wstring FText;
    HBRUSH FSilver;
};

// The readme text as the text box shows it: the terminal's text
// (setup/TerminalFlow.h) with every line break as CR LF.
std::wstring readmeBoxText(const std::string &packageDirectory, const package::PackageDescription &package);

// The ready window: NextChosen or Cancelled.
class ReadyDialog : public ModalDialog {
public:
    enum Outcome : INT_PTR {
        Cancelled = 1,
        NextChosen = 2
    };
    ReadyDialog();

private:
    HWND create() override;
    void command(int id, int code) override;
};

} // namespace sarnith::setup
