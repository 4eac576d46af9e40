#include "setup-win/SetupDialogs.h"

#include "setup/TerminalFlow.h"

#include "crypto/PassPhrase.h"
#include "package/Readme.h"
#include "package/Unlock.h"
#include "platform/SecureZero.h"
#include "platform/Utf8.h"
#include "platform/windows/WideText.h"
#include "setup/SetupTexts.h"

#include <commctrl.h>

#include <exception>
#include <vector>

namespace sarnith::setup {

namespace {

constexpr int kEditId = 101;
constexpr int kMemoId = 102;

// The field's text as the key's UTF-8 bytes; both forms wiped at the end.
class TypedPassPhrase {
public:
    explicit TypedPassPhrase(HWND edit)
    {
        std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        const int length = GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
        if (length > 0) {
            const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
            FBytes.assign(static_cast<std::size_t>(size), '\0');
            WideCharToMultiByte(CP_UTF8, 0, text.data(), length, FBytes.data(), size, nullptr, nullptr);
        }
        platform::secureZero(text.data(), text.size() * sizeof(wchar_t));
    }
    ~TypedPassPhrase() { platform::secureZero(FBytes); }
    TypedPassPhrase(const TypedPassPhrase &) = delete;
    TypedPassPhrase &operator=(const TypedPassPhrase &) = delete;

    const std::string &bytes() const { return FBytes; }

private:
    std::string FBytes;
};

} // namespace

GateDialog::GateDialog(package::PackageGate &gate) : ModalDialog(320, 204), FGate(gate) {}

HWND GateDialog::create()
{
    fitLines({{kGateTitle, 56, true}, {kGateMaker, 56}, {kGateLine1, 11}, {kGateLine2, 11}, {kGateLine3, 11}});
    const int right = clientWidth() - 11;
    icon(IDI_SHIELD, 11, 11);
    label(kGateTitle, 56, 11, right - 56, 16, true);
    label(kGateMaker, 56, 29, right - 56, 16);
    label(kGateLine1, 11, 56, right - 11, 16);
    label(kGateLine2, 11, 72, right - 11, 16);
    label(kGateLine3, 11, 88, right - 11, 16);
    label(kPassPhrasePrompt, 11, 117, 72, 16);
    FEdit = control(L"EDIT", L"", WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 86, 113, right - 86, 23,
                    kEditId);
    // Characters as the field counts them; a character outside the basic
    // plane takes two, which only shortens the most that can be typed.
    SendMessageW(FEdit, EM_SETLIMITTEXT, crypto::kMaxPassPhraseCharacters, 0);
    button(kNext, IDOK, firstButtonX(), 146, true);
    button(kCancel, IDCANCEL, secondButtonX(), 146, false);
    FStatus = control(STATUSCLASSNAMEW, L"", 0, 0, 0, 0, 0, 0, -1);
    const int panels[] = {-1};
    SendMessageW(FStatus, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(panels));
    return FEdit;
}

void GateDialog::command(int id, int)
{
    if (id == IDOK)
        next();
    else if (id == IDCANCEL)
        end(Ended);
}

void GateDialog::setStatus(const char *text)
{
    SendMessageW(FStatus, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide(text).c_str()));
    paintNow(FStatus);
}

void GateDialog::next()
{
    const TypedPassPhrase key(FEdit);
    const crypto::PassPhraseProblem problem = crypto::checkPassPhrase(key.bytes());
    if (problem != crypto::PassPhraseProblem::None) {
        errorBox(window(), crypto::passPhraseProblemText(problem));
        SetFocus(FEdit);
        return;
    }
    setStatus(kWorking);
    try {
        if (!FGate.unlockSetupScript(key.bytes())) {
            errorBox(window(), kWrongPassPhrase);
            end(Ended);
            return;
        }
    } catch (const std::exception &) {
        // The gate's own errors, and anything else (no memory, no random
        // source): nothing may leave a window procedure as an exception.
        errorBox(window(), kScriptDecryptionError);
        setStatus(kStatusError);
        return;
    }
    try {
        FGate.unlockCabinet(key.bytes());
    } catch (const std::exception &) {
        errorBox(window(), kCabinetDecryptionError);
        setStatus(kStatusError);
        errorBox(window(), kWrongPassPhrase);
        end(Ended);
        return;
    }
    setStatus(kDone);
    informationBox(window(), kMatched);
    // The pass phrase has done its work: it does not stay in the field.
    SetWindowTextW(FEdit, L"");
    end(Matched);
}

ReadmeDialog::ReadmeDialog(std::wstring text)
    : ModalDialog(319, 345), FText(std::move(text)), FSilver(CreateSolidBrush(RGB(192, 192, 192)))
{
}

ReadmeDialog::~ReadmeDialog()
{
    DeleteObject(FSilver);
}

HWND ReadmeDialog::create()
{
    fitLines({{kReadmeLine1, 52}, {kReadmeLine2, 52}});
    icon(IDI_INFORMATION, 11, 11);
    label(kReadmeLine1, 52, 11, clientWidth() - 63, 16);
    label(kReadmeLine2, 52, 29, clientWidth() - 63, 16);
    const HWND memo = control(L"EDIT", L"", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                              WS_EX_CLIENTEDGE, 11, 52, clientWidth() - 22, 246, kMemoId);
    SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);
    SetWindowTextW(memo, FText.c_str());
    button(kNext, IDOK, firstButtonX(), 309, true);
    button(kExit, IDCANCEL, secondButtonX(), 309, false);
    return GetDlgItem(window(), IDOK);
}

void ReadmeDialog::command(int id, int)
{
    if (id == IDOK)
        end(NextChosen);
    else if (id == IDCANCEL)
        end(ExitChosen);
}

HBRUSH ReadmeDialog::editColour(HDC dc, HWND edit)
{
    if (GetDlgCtrlID(edit) != kMemoId)
        return nullptr;
    SetBkColor(dc, RGB(192, 192, 192));
    return FSilver;
}

std::wstring readmeBoxText(const std::string &packageDirectory, const package::PackageDescription &package)
{
    // The same text as the terminal shows, in UTF-8.
    const std::wstring text = wide(readmeText(packageDirectory, package));
    std::wstring lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            lines += L"\r\n";
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else {
            lines += text[i];
        }
    }
    return lines;
}

ReadyDialog::ReadyDialog() : ModalDialog(278, 99) {}

HWND ReadyDialog::create()
{
    fitLines({{kReadyLine1, 52}, {kReadyLine2, 52}});
    icon(IDI_QUESTION, 11, 11);
    label(kReadyLine1, 52, 11, clientWidth() - 63, 16);
    label(kReadyLine2, 52, 29, clientWidth() - 63, 16);
    button(kNext, IDOK, firstButtonX(), 66, true);
    button(kCancel, IDCANCEL, secondButtonX(), 66, false);
    return GetDlgItem(window(), IDOK);
}

void ReadyDialog::command(int id, int)
{
    if (id == IDOK)
        end(NextChosen);
    else if (id == IDCANCEL)
        end(Cancelled);
}

} // namespace sarnith::setup
