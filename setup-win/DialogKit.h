#pragma once

// What setup's Win32 dialogs share: a modal dialog built from an empty
// template and laid out in client pixels, its controls, fonts and the
// message boxes (sound first, then the box).

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace sarnith::setup {

// UTF-8 text as the wide-character calls take it.
std::wstring wide(std::string_view utf8);

// The fonts of the dialogs: the system's message font and its bold form.
struct DialogFonts {
    HFONT normal = nullptr;
    HFONT bold = nullptr;
};
const DialogFonts &dialogFonts();

// A modal dialog of a fixed client size, centred on the screen, captioned
// with a no-break space, without a system menu (left through its buttons
// only), kept above other windows. Subclasses make their controls in
// create() and answer commands in command(); run() returns what end() gave.
class ModalDialog {
public:
    ModalDialog(int clientWidth, int clientHeight) : FWidth(clientWidth), FHeight(clientHeight) {}
    virtual ~ModalDialog() = default;
    ModalDialog(const ModalDialog &) = delete;
    ModalDialog &operator=(const ModalDialog &) = delete;

    INT_PTR run(HWND owner);

protected:
    // Makes the controls; returns the control that takes the focus first.
    virtual HWND create() = 0;
    // A WM_COMMAND from control `id` (IDOK for Enter, IDCANCEL for Escape).
    virtual void command(int id, int code) = 0;
    // A colour for an edit control's background, or null for the default.
    virtual HBRUSH editColour(HDC, HWND) { return nullptr; }

    void end(INT_PTR result);
    HWND window() const { return FWindow; }

    // A text to fit on one line from `x` to the right margin.
    struct Line {
        std::string_view text;
        int x;
        bool bold = false;
    };
    // Widens the dialog, from the width it was designed with, until every
    // line fits in the system's font; called before the controls are made.
    void fitLines(std::initializer_list<Line> lines);
    int clientWidth() const { return FWidth; }
    // The x of the first of two buttons at the right edge, and of the second.
    int firstButtonX() const { return FWidth - 167; }
    int secondButtonX() const { return FWidth - 86; }

    // Controls at client pixel positions, in the dialog's font.
    HWND label(std::string_view text, int x, int y, int width, int height, bool bold = false);
    HWND icon(LPCWSTR which, int x, int y);
    HWND button(std::string_view text, int id, int x, int y, bool isDefault);
    HWND control(LPCWSTR windowClass, const std::wstring &text, DWORD style, DWORD exStyle, int x, int y, int width,
                 int height, int id);

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void place();

    int FWidth;
    int FHeight;
    HWND FWindow = nullptr;
};

// The error and information boxes, captioned with the application title.
void errorBox(HWND owner, std::string_view text);
void informationBox(HWND owner, std::string_view text);

// Every child of `window` gets its messages painted now, before long work.
void paintNow(HWND window);

} // namespace sarnith::setup
