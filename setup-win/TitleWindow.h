#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace sarnith::setup {

// The title window: maximized over a teal backdrop, kept above other
// programs, with the setup title in large shadowed letters beside an icon,
// and no button but the close box. Closing it ends the program. Once it is on
// screen, `firstShown` runs the rest of setup from within its message loop;
// `ending` runs when the session ends, so that secrets are removed even then.
class TitleWindow {
public:
    TitleWindow(std::wstring title, std::function<void()> firstShown, std::function<void()> ending);
    ~TitleWindow();
    TitleWindow(const TitleWindow &) = delete;
    TitleWindow &operator=(const TitleWindow &) = delete;

    // Shows the window and runs the message loop until the window is gone.
    int run();
    // Ends the program: the window closes and run() returns.
    void close();

    HWND handle() const { return FWindow; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paint();

    std::wstring FTitle;
    std::function<void()> FFirstShown;
    std::function<void()> FEnding;
    HWND FWindow = nullptr;
    HFONT FFont = nullptr;
};

} // namespace sarnith::setup
