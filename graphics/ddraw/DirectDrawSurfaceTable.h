#pragma once

// The surface table of quarzo-ddraw: exclusive full screen through
// DirectDraw 7, a primary surface with one back buffer that is flipped to
// present, every picture an off-screen surface carrying the colour key, and
// fades through the display's gamma ramp. Where that screen cannot be had
// (the mode refused, or lost and not coming back), the same 16-bit surfaces
// are drawn in the window: two frames swapped as a flip swaps them, the fade
// applied as the shown frame is copied into the window.

#include "graphics/PictureOrigin.h"
#include "graphics/ddraw/FrameInWindow.h"
#include "graphics/SurfaceSlots.h"
#include "graphics/SurfaceTable.h"
#include "graphics/soft/Bitmap.h"

#include <windows.h>
#include <ddraw.h>

// Each entry of the saved ramp scaled by its channel's percentage, truncating.
DDGAMMARAMP scaleGammaRamp(const DDGAMMARAMP& saved, int redPercent, int greenPercent, int bluePercent);
// A ramp of zeros is what a display without gamma support reports.
bool isUsableGammaRamp(const DDGAMMARAMP& ramp);

class DirectDrawSurfaceTable final : public SurfaceTable {
public:
    DirectDrawSurfaceTable() = default;
    ~DirectDrawSurfaceTable() override;
    DirectDrawSurfaceTable(const DirectDrawSurfaceTable&) = delete;
    DirectDrawSurfaceTable& operator=(const DirectDrawSurfaceTable&) = delete;

    int openDisplay(void* window, int width, int height, int bitsPerPixel) override;
    void releaseAll() override;

    SurfaceHandle createSurface(int width, int height, int inVideoMemory) override;
    SurfaceHandle loadBitmap(const char* path, int inVideoMemory) override;
    SurfaceHandle cutSurface(SurfaceHandle source, int left, int top, int width, int height,
                             int inVideoMemory) override;
    SurfaceHandle duplicateSurface(SurfaceHandle source, int inVideoMemory) override;
    void releaseSurface(SurfaceHandle handle) override;

    int copySurface(SurfaceHandle destination, SurfaceHandle source) override;
    void drawInto(SurfaceHandle destination, SurfaceHandle source, int x, int y) override;
    void fillSurface(SurfaceHandle handle, int red, int green, int blue) override;

    int makeMask(SurfaceHandle) override { return 0; }
    void drawOpaque(SurfaceHandle, int, int) override {}
    void drawKeyed(SurfaceHandle handle, int x, int y) override;
    void drawStretched(SurfaceHandle, int, int, int, int) override {}
    void drawKeyedPart(SurfaceHandle handle, int x, int y, int width, int height) override;
    void setPosition(SurfaceHandle handle, int x, int y) override;
    int collide(SurfaceHandle first, SurfaceHandle second) override;

    void present() override;
    void presentAt(int, int) override {}
    void setGamma(int redPercent, int greenPercent, int bluePercent) override;
    ColorRef setKeyedTint(int red, int green, int blue) override;
    bool surfacesLost() const override { return lost; }
    int restoreSurfaces() override;

    // Whether the game shows in the window rather than full screen.
    bool inWindow() const { return windowed; }
    // In the window: the frame shown last, again (the window was uncovered).
    void repaintWindow();

    // For tests.
    IDirectDrawSurface7* backBufferSurface() const { return backBuffer; }
    IDirectDrawSurface7* surfaceOf(SurfaceHandle handle) const;
    DWORD colorKeyValue() const { return colorKey; }
    bool hasGamma() const { return gammaSupported; }
    int recordedX(SurfaceHandle handle) const;
    int recordedY(SurfaceHandle handle) const;

private:
    struct Record : SurfaceRecordBase {
        IDirectDrawSurface7* surface = nullptr;
        PictureOrigin origin;
    };

    bool takeFullScreen(int width, int height, int bitsPerPixel);
    bool openInWindow(int width, int height);
    // Leaves the full screen for the window: every surface made anew in the
    // window's format, its picture to be loaded again.
    bool moveToWindow();
    bool remakeSurfacesForWindow();
    // False while another program holds the screen; when the full screen
    // cannot come back, the game goes on in the window.
    bool regainFullScreen();
    void restoreWindowPlacement();
    void learnPixelFormat();
    void learnGamma();
    IDirectDrawSurface7* newOffscreenSurface(int width, int height, int inVideoMemory);
    void showInWindow(IDirectDrawSurface7* frame);
    void blitKeyed(Record& record, int x, int y, int width, int height);
    // The record's size of the picture from (left, top) on, converted to
    // the display's format; false when the surface cannot be locked.
    bool writePicture(Record& record, const Image& picture, int left, int top);
    bool copyRectangle(const Record& from, int left, int top, Record& to);
    void learnChannelLevels();
    // Notes a lost surface; true when the call succeeded.
    bool check(HRESULT result);
    void clearScreen();
    static void freeRecord(Record* record);

    SurfaceSlots<Record> slots;
    HWND window = nullptr;
    IDirectDraw7* directDraw = nullptr;
    IDirectDrawSurface7* primary = nullptr;
    IDirectDrawSurface7* backBuffer = nullptr;
    // In the window: the frame on show, which the next present swaps with the back buffer.
    IDirectDrawSurface7* shownFrame = nullptr;
    bool windowed = false;
    FrameInWindow frameInWindow;
    // The window as it was before the full screen took it.
    WINDOWPLACEMENT placementBefore{};
    LONG_PTR styleBefore = 0;
    DDPIXELFORMAT pixelFormat{};
    DDCOLORKEY colorKeyRange{};
    DWORD colorKey = 0;
    // The pixel bits of each level of each channel, as GDI converts them.
    DWORD redLevels[256] = {};
    DWORD greenLevels[256] = {};
    DWORD blueLevels[256] = {};
    IDirectDrawGammaControl* gammaControl = nullptr;
    DDGAMMARAMP gammaRamp{};
    DDGAMMARAMP savedGammaRamp{};
    bool gammaSupported = false;
    int displayWidth = 0;
    int displayHeight = 0;
    COLORREF tint = 0;
    bool lost = false;
};
