#pragma once

// Pixels in memory, reproducing what the game can observe of either
// program's surface table: handles, clipping, keyed drawing and its tint,
// 16-bit 5-6-5 pixels with key 0xF81F for DirectDraw, and pixel-exact collide.

#include "graphics/Build.h"
#include "graphics/PictureOrigin.h"
#include "graphics/SurfaceSlots.h"
#include "graphics/SurfaceTable.h"
#include "graphics/soft/Bitmap.h"

#include <cstdint>
#include <vector>

class SoftSurfaceTable : public SurfaceTable {
public:
    explicit SoftSurfaceTable(Build build);
    ~SoftSurfaceTable() override;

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

    int makeMask(SurfaceHandle handle) override;
    void drawOpaque(SurfaceHandle handle, int x, int y) override;
    void drawKeyed(SurfaceHandle handle, int x, int y) override;
    void drawStretched(SurfaceHandle handle, int x, int y, int width, int height) override;
    void drawKeyedPart(SurfaceHandle handle, int x, int y, int width, int height) override;
    void setPosition(SurfaceHandle handle, int x, int y) override;
    int collide(SurfaceHandle first, SurfaceHandle second) override;

    // Off: nothing is drawn, on the screen or into a surface; drawing only
    // records where each picture went, for playing a game back when nobody
    // watches. The rules read no pixel drawn, only those of the pictures as
    // loaded, cut or duplicated, and where each went.
    void setScreenDrawn(bool drawn) { screenDrawn = drawn; }

    void present() override;
    void presentAt(int x, int y) override;
    void setGamma(int redPercent, int greenPercent, int bluePercent) override;
    ColorRef setKeyedTint(int red, int green, int blue) override;
    bool surfacesLost() const override { return lost; }
    int restoreSurfaces() override;

    // What a test or a screenshot can observe.
    int surfaceCount() const { return slots.size(); }
    bool exists(SurfaceHandle handle) const { return slots.find(handle) != nullptr; }
    int widthOf(SurfaceHandle handle) const;
    int heightOf(SurfaceHandle handle) const;
    int recordedX(SurfaceHandle handle) const;
    int recordedY(SurfaceHandle handle) const;
    ColorRef pixelOf(SurfaceHandle handle, int x, int y) const;  // as RGB
    ColorRef backBufferPixel(int x, int y) const;                // as RGB
    void fillBackBuffer(int red, int green, int blue);
    Image backBufferImage() const;
    // The picture the player sees: the window (gdi) or the front buffer
    // through the gamma ramp (ddraw).
    Image screenImage() const;
    // One pixel of the front buffer, in native form, as screenImage shows it.
    ColorRef screenColor(uint32_t pixel) const;
    // The front buffer in native form, top row first.
    const std::vector<uint32_t>& frontPixels() const { return front.pixels; }
    int presentCount() const { return presents; }
    // As DirectDraw loses video memory: every surface and the back buffer
    // go black until restored; the first refusedRestores restores fail.
    void loseSurfaces(int refusedRestores = 0);

private:
    // Rows top to bottom and columns left to right of a rectangle; empty
    // when it has no pixel.
    struct Span {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool empty() const { return right <= left || bottom <= top; }
        int width() const { return right - left; }
        Span operator&(const Span& other) const;
    };
    // Pixels in the program's native form: RGB colour values (gdi) or
    // 5-6-5 words (ddraw).
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        uint32_t at(int x, int y) const { return pixels[index(x, y)]; }
        uint32_t& at(int x, int y) { return pixels[index(x, y)]; }
        const uint32_t* row(int y) const { return pixels.data() + index(0, y); }
        uint32_t* row(int y) { return pixels.data() + index(0, y); }
        bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
        // The part of a w x h rectangle at (x, y) that lies in the picture, in the rectangle's own coordinates.
        Span inside(int x, int y, int w, int h) const;
        size_t index(int x, int y) const {
            return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        }
    };
    struct Record : SurfaceRecordBase {
        Picture picture;
        std::vector<uint8_t> mask;  // gdi: 1 = transparent; empty when no mask was made
        PictureOrigin origin;
    };

    SurfaceHandle newSurface(Picture picture);
    uint32_t native(ColorRef color) const;
    ColorRef toRgb(uint32_t pixel) const;
    bool isDdraw() const { return build == Build::ddraw; }
    void blitKeyedGdi(const Record& record, int x, int y);
    void blitKeyedDdraw(Record& record, int x, int y, int width, int height);
    static void scale(const Picture& source, Picture& destination);
    static void blit(const Picture& source, int srcLeft, int srcTop, int width, int height, Picture& destination, int x,
                     int y);

    Build build;
    SurfaceSlots<Record> slots;
    bool isOpen = false;
    bool screenDrawn = true;
    Picture backBuffer;
    Picture front;  // the window's client area (gdi) or the primary surface (ddraw)
    uint32_t colorKey;
    ColorRef tint = 0;
    int gamma[3] = {100, 100, 100};
    int presents = 0;
    bool lost = false;
    int restoresToRefuse = 0;
};
