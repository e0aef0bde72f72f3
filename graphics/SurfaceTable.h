#pragma once

// The game's only view of graphics: off-screen pictures addressed by small
// handles, one back buffer the frame is composed in, and presenting it.
// Operations one build lacks do nothing in the other; the game calls them
// only in the build that has them.

#include <cstdint>

using SurfaceHandle = int32_t;

constexpr int MAX_SURFACES = 2048;

// An RGB colour value as Windows packs it: 0x00BBGGRR.
using ColorRef = uint32_t;

constexpr ColorRef rgb(int red, int green, int blue) {
    return static_cast<ColorRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

constexpr ColorRef COLOR_KEY = rgb(255, 0, 255);

class SurfaceTable {
public:
    virtual ~SurfaceTable() = default;

    // window is the platform window handle; bitsPerPixel is used by DirectDraw only.
    virtual int openDisplay(void* window, int width, int height, int bitsPerPixel) = 0;
    virtual void releaseAll() = 0;

    // inVideoMemory is used by DirectDraw only; the game always passes 1.
    virtual SurfaceHandle createSurface(int width, int height, int inVideoMemory) = 0;
    virtual SurfaceHandle loadBitmap(const char* path, int inVideoMemory) = 0;
    virtual SurfaceHandle cutSurface(SurfaceHandle source, int left, int top, int width, int height,
                                     int inVideoMemory) = 0;
    virtual SurfaceHandle duplicateSurface(SurfaceHandle source, int inVideoMemory) = 0;
    virtual void releaseSurface(SurfaceHandle handle) = 0;

    virtual int copySurface(SurfaceHandle destination, SurfaceHandle source) = 0;
    virtual void drawInto(SurfaceHandle destination, SurfaceHandle source, int x, int y) = 0;
    virtual void fillSurface(SurfaceHandle handle, int red, int green, int blue) = 0;

    virtual int makeMask(SurfaceHandle handle) = 0;                   // GDI
    virtual void drawOpaque(SurfaceHandle handle, int x, int y) = 0;  // GDI
    virtual void drawKeyed(SurfaceHandle handle, int x, int y) = 0;
    virtual void drawStretched(SurfaceHandle handle, int x, int y, int width,
                               int height) = 0;  // GDI
    virtual void drawKeyedPart(SurfaceHandle handle, int x, int y, int width,
                               int height) = 0;  // DirectDraw
    virtual void setPosition(SurfaceHandle handle, int x, int y) = 0;
    virtual int collide(SurfaceHandle first, SurfaceHandle second) = 0;

    virtual void present() = 0;
    virtual void presentAt(int x, int y) = 0;                                      // GDI
    virtual void setGamma(int redPercent, int greenPercent, int bluePercent) = 0;  // DirectDraw
    virtual ColorRef setKeyedTint(int red, int green, int blue) = 0;

    // DirectDraw: whether a call found the surfaces lost (the program left
    // exclusive full screen). restoreSurfaces brings every surface back and
    // loads each picture again from its file; 0 while the screen is still
    // away. What the game drew into its own surfaces it must draw again.
    virtual bool surfacesLost() const { return false; }
    virtual int restoreSurfaces() { return 1; }
};
