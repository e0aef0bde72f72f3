/*
 * Registers the window class, builds and shows the one window, and later paints text on it or
 * passes it typed keys. The window must exist before the loading line can be drawn. The key path
 * touches no window, only the two key fields of Game.
 */
#include "shell/win32/MainWindow.h"

#include "game/Keys.h"

namespace {

constexpr char CLASS_NAME[] = "Quarzo";
constexpr char CAPTION[] = "Quarzo - an underwater arcade game by the kites";
constexpr int WINDOW_WIDTH = 645;  // leaves a client area of about 640 x 480
constexpr int WINDOW_HEIGHT = 505;
constexpr char LOADING_LINE[] = " *** Please stand by while loading datas *** ";

}  // namespace

HWND createMainWindow(HINSTANCE instance, int showCommand, WNDPROC windowProc) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = CLASS_NAME;
    // Registration fails while the class name is already taken, so a second call returns null
    // here.
    if (!RegisterClassA(&windowClass)) return nullptr;

    // windowProc already receives messages such as WM_CREATE inside this call, before the caller
    // has the handle.
    HWND window = CreateWindowExA(0, CLASS_NAME, CAPTION, WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT,
                                  WINDOW_WIDTH, WINDOW_HEIGHT, nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return window;
}

void drawLoadingLine(HWND window) {
    HDC dc = GetDC(window);
    RECT line{0, 220, 640, 240};
    DrawTextA(dc, LOADING_LINE, -1, &line, DT_CENTER);
    ReleaseDC(window, dc);
}

void deliverTypedCharacter(Game& game, WPARAM character) {
    const char typed = typedCharacter(character);
    // A zero changes neither field, so an earlier key stays pending.
    if (!typed) return;
    game.lastKey = typed;
    game.keyPressed = 1;
}
