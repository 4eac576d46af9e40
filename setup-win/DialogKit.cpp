#include "setup-win/DialogKit.h"

#include "platform/windows/WideText.h"
#include "setup/SetupTexts.h"

#include <commctrl.h>

#include <algorithm>

namespace sarnith::setup {

namespace {

// An empty dialog template: no controls, no font, the caption a no-break
// space. Its size in dialog units is replaced by the client size in pixels.
struct alignas(DWORD) EmptyTemplate {
    DLGTEMPLATE head;
    WORD menu = 0;
    WORD windowClass = 0;
    WCHAR caption[2] = {static_cast<WCHAR>(kNoBreakSpace), 0};
};

} // namespace

std::wstring wide(std::string_view utf8)
{
    return platform::windows::wideText(utf8);
}

const DialogFonts &dialogFonts()
{
    static const DialogFonts fonts = [] {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        DialogFonts made;
        made.normal = CreateFontIndirectW(&metrics.lfMessageFont);
        LOGFONTW bold = metrics.lfMessageFont;
        bold.lfWeight = FW_BOLD;
        made.bold = CreateFontIndirectW(&bold);
        return made;
    }();
    return fonts;
}

INT_PTR ModalDialog::run(HWND owner)
{
    EmptyTemplate dialog{};
    dialog.head.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFOREGROUND;
    dialog.head.dwExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    dialog.head.cx = 100;
    dialog.head.cy = 50;
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &dialog.head, owner, &ModalDialog::procedure,
                                   reinterpret_cast<LPARAM>(this));
}

void ModalDialog::end(INT_PTR result)
{
    EndDialog(FWindow, result);
}

void ModalDialog::fitLines(std::initializer_list<Line> lines)
{
    const HDC dc = GetDC(FWindow);
    for (const Line &line : lines) {
        const std::wstring text = wide(line.text);
        const HGDIOBJ before = SelectObject(dc, line.bold ? dialogFonts().bold : dialogFonts().normal);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, before);
        FWidth = std::max(FWidth, line.x + static_cast<int>(size.cx) + 15);
    }
    ReleaseDC(FWindow, dc);
    place();
}

void ModalDialog::place()
{
    RECT frame = {0, 0, FWidth, FHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(FWindow, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(FWindow, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(FWindow, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT &area = monitor.rcWork;
    SetWindowPos(FWindow, HWND_TOPMOST, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, width, height, 0);
}

INT_PTR CALLBACK ModalDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto *self = reinterpret_cast<ModalDialog *>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->FWindow = window;
        SetWindowTextW(window, std::wstring(1, static_cast<wchar_t>(kNoBreakSpace)).c_str());
        self->place();
        const HWND first = self->create();
        if (first) {
            SetFocus(first);
            return FALSE;
        }
        return TRUE;
    }
    auto *self = reinterpret_cast<ModalDialog *>(GetWindowLongPtrW(window, DWLP_USER));
    if (!self)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        self->command(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CTLCOLOREDIT:
        return reinterpret_cast<INT_PTR>(
            self->editColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_CLOSE:
        // No system menu: the dialog is left through its buttons only.
        return TRUE;
    default:
        return FALSE;
    }
}

HWND ModalDialog::control(LPCWSTR windowClass, const std::wstring &text, DWORD style, DWORD exStyle, int x, int y,
                          int width, int height, int id)
{
    const HWND made =
        CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height, FWindow,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFonts().normal), FALSE);
    return made;
}

HWND ModalDialog::label(std::string_view text, int x, int y, int width, int height, bool bold)
{
    // SS_NOPREFIX: an "&" in a package's text is shown as it stands.
    const HWND made = control(L"STATIC", wide(text), SS_LEFT | SS_NOPREFIX, 0, x, y, width, height, -1);
    if (bold)
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFonts().bold), FALSE);
    return made;
}

HWND ModalDialog::icon(LPCWSTR which, int x, int y)
{
    const HWND made = control(L"STATIC", L"", SS_ICON, 0, x, y, 32, 32, -1);
    SendMessageW(made, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, which)), 0);
    return made;
}

HWND ModalDialog::button(std::string_view text, int id, int x, int y, bool isDefault)
{
    const HWND made = control(L"BUTTON", wide(text), WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, x,
                              y, 75, 25, id);
    if (isDefault)
        SendMessageW(FWindow, DM_SETDEFID, static_cast<WPARAM>(id), 0);
    return made;
}

void errorBox(HWND owner, std::string_view text)
{
    MessageBeep(MB_ICONHAND);
    MessageBoxW(owner, wide(text).c_str(), wide(kApplicationTitle).c_str(), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void informationBox(HWND owner, std::string_view text)
{
    MessageBeep(MB_ICONASTERISK);
    MessageBoxW(owner, wide(text).c_str(), wide(kApplicationTitle).c_str(), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

void paintNow(HWND window)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

} // namespace sarnith::setup
