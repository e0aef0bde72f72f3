#pragma once

// The surface table of quarzo-gdi: every surface is a memory device context
// with its bitmap selected into it (plus a monochrome mask context for keyed
// drawing); the back buffer is one more memory context, copied into the
// window to present it.

#include "graphics/SurfaceSlots.h"
#include "graphics/SurfaceTable.h"

#include <windows.h>

class GdiSurfaceTable final : public SurfaceTable {
public:
    GdiSurfaceTable() = default;
    ~GdiSurfaceTable() override;
    GdiSurfaceTable(const GdiSurfaceTable&) = delete;
    GdiSurfaceTable& operator=(const GdiSurfaceTable&) = delete;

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
    void drawKeyedPart(SurfaceHandle, int, int, int, int) override {}
    void setPosition(SurfaceHandle handle, int x, int y) override;
    int collide(SurfaceHandle first, SurfaceHandle second) override;

    void present() override;
    void presentAt(int x, int y) override;
    void setGamma(int, int, int) override {}
    ColorRef setKeyedTint(int red, int green, int blue) override;

    // For tests: the back buffer's context, and a surface's picture and mask.
    HDC backBufferContext() const { return backBufferDc; }
    HDC imageContext(SurfaceHandle handle) const;
    HDC maskContext(SurfaceHandle handle) const;
    int recordedX(SurfaceHandle handle) const;
    int recordedY(SurfaceHandle handle) const;

private:
    struct Record : SurfaceRecordBase {
        HDC imageDc = nullptr;
        HDC maskDc = nullptr;  // none until makeMask
    };

    // A new surface owning the bitmap (freed when no surface can be made).
    SurfaceHandle addSurface(int width, int height, HBITMAP bitmap);
    static void freeRecord(Record* record);

    HWND window = nullptr;
    HDC backBufferDc = nullptr;
    COLORREF colorKey = 0;
    SurfaceSlots<Record> slots;
    int isOpen = 0;
    int displayWidth = 0;
    int displayHeight = 0;
};
