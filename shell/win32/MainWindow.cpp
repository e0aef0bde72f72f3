/*
 * Creates the framed main window and handles the keys that belong to the window itself, whatever
 * the game is doing. Each key function returns whether it consumed the message, so the window
 * procedure can stop there. The window's current style, not a separate flag, tells which mode
 * Alt+Enter leaves. Covering the screen saves the placement that restoring reads back, so a
 * restore relies on an earlier cover.
 */
#include "shell/win32/MainWindow.h"

#include "modplayer/Player.h"

namespace {

constexpr char CLASS_NAME[] = "Quarzo";
constexpr char CAPTION[] = "Quarzo - an underwater arcade game by the kites";
constexpr DWORD FRAMED_STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD WHOLE_SCREEN_STYLE = WS_POPUP;
constexpr int CLIENT_WIDTH = 640;
constexpr int CLIENT_HEIGHT = 480;
constexpr char LOADING_LINE[] = " *** Please stand by while loading datas *** ";
// In a key message's lParam, bit 29 is set while Alt is down and bit 30 when the key was already
// down, as in auto-repeat.
constexpr LPARAM ALT_HELD = 1 << 29;
constexpr LPARAM KEY_WAS_DOWN = 1 << 30;

constexpr WPARAM MUSIC_KEY = 'M';

bool muted = false;

// Where the framed window was before it covered the whole screen.
WINDOWPLACEMENT framedPlacement = [] {
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement and SetWindowPlacement fail unless length is set beforehand.
    placement.length = sizeof placement;
    return placement;
}();

void coverWholeScreen(HWND window, LONG_PTR style) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // Both queries come before any change, so a failure leaves the window framed as it was.
    if (!GetWindowPlacement(window, &framedPlacement) ||
        !GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return;
    SetWindowLongPtrA(window, GWL_STYLE, (style & ~FRAMED_STYLE) | WHOLE_SCREEN_STYLE);
    const RECT& screen = monitor.rcMonitor;
    // Windows caches frame measurements; SWP_FRAMECHANGED makes it apply the new style. rcMonitor
    // includes the taskbar's area, so that is covered too.
    SetWindowPos(window, HWND_TOP, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void restoreFrame(HWND window, LONG_PTR style) {
    SetWindowLongPtrA(window, GWL_STYLE, (style & ~WHOLE_SCREEN_STYLE) | FRAMED_STYLE);
    SetWindowPlacement(window, &framedPlacement);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

}  // namespace

// The outer size is worked out from the style, since frames differ in
// thickness between systems and themes.
HWND createMainWindow(HINSTANCE instance, int showCommand, WNDPROC windowProc) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = CLASS_NAME;
    if (!RegisterClassA(&windowClass)) return nullptr;

    // The adjusted left and top go negative, hence the subtractions: borders of 8 and a top of 31
    // give {-8, -31, 648, 488}, a window of 656 x 519.
    RECT outer{0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
    AdjustWindowRectEx(&outer, FRAMED_STYLE, FALSE, 0);
    HWND window =
        CreateWindowExA(0, CLASS_NAME, CAPTION, FRAMED_STYLE, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                        outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return window;
}

void drawLoadingLine(HWND window) {
    HDC dc = GetDC(window);
    RECT client{};
    GetClientRect(window, &client);
    DrawTextA(dc, LOADING_LINE, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ReleaseDC(window, dc);
}

bool takeWholeScreenKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Left to DefWindowProc, this character would sound the system beep.
    if (message == WM_SYSCHAR && wParam == '\r') return true;
    if (message != WM_SYSKEYDOWN || wParam != VK_RETURN || !(lParam & ALT_HELD)) return false;
    // Auto-repeat is consumed without toggling, or holding the keys would flip the window back and
    // forth.
    if (lParam & KEY_WAS_DOWN) return true;
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    // WS_POPUP is no part of FRAMED_STYLE, so this bit is set only while the screen is covered.
    if (style & WHOLE_SCREEN_STYLE)
        restoreFrame(window, style);
    else
        coverWholeScreen(window, style);
    return true;
}

bool takeMusicKey(UINT message, WPARAM wParam, LPARAM lParam, bool typingName) {
    if (typingName) return false;
    // WM_CHAR carries the typed letter, in either case; WM_KEYDOWN carries the virtual key, which
    // is 'M' with or without Shift.
    if (message == WM_CHAR) return wParam == 'm' || wParam == 'M';
    if (message != WM_KEYDOWN || wParam != MUSIC_KEY) return false;
    if (!(lParam & KEY_WAS_DOWN)) {
        muted = !muted;
        muteWaveOut(muted);
    }
    return true;
}

bool musicMuted() { return muted; }
