#include "setup-win/TitleWindow.h"

#include "setup-win/DialogKit.h"
#include "setup/SetupTexts.h"

namespace sarnith::setup {

namespace {

constexpr wchar_t kClassName[] = L"SarnithSecureSetup";
constexpr UINT kRunSetup = WM_APP + 1;
const COLORREF kBackdrop = RGB(64, 128, 128);

} // namespace

TitleWindow::TitleWindow(std::wstring title, std::function<void()> firstShown, std::function<void()> ending)
    : FTitle(std::move(title)), FFirstShown(std::move(firstShown)), FEnding(std::move(ending))
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TitleWindow::procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(kBackdrop);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    FFont = CreateFontW(-32, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
    // A single border and a title bar with the close box only.
    FWindow = CreateWindowExW(WS_EX_TOPMOST, kClassName, wide(kApplicationTitle).c_str(),
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, instance, this);
}

TitleWindow::~TitleWindow()
{
    if (FWindow)
        DestroyWindow(FWindow);
    DeleteObject(FFont);
}

int TitleWindow::run()
{
    if (!FWindow)
        return 1;
    // The work area itself too, where no window manager maximizes it.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(FWindow, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT &area = monitor.rcWork;
    SetWindowPos(FWindow, HWND_TOPMOST, area.left, area.top, area.right - area.left, area.bottom - area.top, 0);
    ShowWindow(FWindow, SW_SHOWMAXIMIZED);
    UpdateWindow(FWindow);
    PostMessageW(FWindow, kRunSetup, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

void TitleWindow::close()
{
    if (FWindow)
        DestroyWindow(FWindow);
}

void TitleWindow::paint()
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(FWindow, &paint);
    DrawIconEx(dc, 8, 8, LoadIconW(nullptr, IDI_APPLICATION), 37, 37, 0, nullptr, DI_NORMAL);
    const HGDIOBJ before = SelectObject(dc, FFont);
    SetBkMode(dc, TRANSPARENT);
    RECT where = {53, 6, 4000, 60};
    // The shadow first, below and to the right, then the letters.
    RECT shadow = where;
    OffsetRect(&shadow, 2, 2);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, FTitle.c_str(), static_cast<int>(FTitle.size()), &shadow, DT_LEFT | DT_TOP | DT_NOPREFIX);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, FTitle.c_str(), static_cast<int>(FTitle.size()), &where, DT_LEFT | DT_TOP | DT_NOPREFIX);
    SelectObject(dc, before);
    EndPaint(FWindow, &paint);
}

LRESULT CALLBACK TitleWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<TitleWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->FWindow = window;
    }
    auto *self = reinterpret_cast<TitleWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        self->paint();
        return 0;
    case kRunSetup:
        self->FFirstShown();
        return 0;
    case WM_ENDSESSION:
        if (wParam)
            self->FEnding();
        return 0;
    case WM_DESTROY:
        self->FWindow = nullptr;
        self->FEnding();
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace sarnith::setup
