/*
 * Draws pictures with GDI into an off-screen back buffer of the display's size and copies that
 * buffer into the window to present it. Callers hold handles, which the slots turn into records; a
 * record owns a memory context with its bitmap selected and, once makeMask has run, a second
 * context holding a monochrome mask. openDisplay has to succeed first, because new contexts and
 * screen-format bitmaps are modelled on the back buffer. An unknown handle makes a call do nothing
 * or answer 0. Drawing keyed or opaque also records the position.
 */
#include "graphics/gdi/GdiSurfaceTable.h"

#include "graphics/CollisionRegion.h"
#include "graphics/gdi/PictureInWindow.h"
#include "graphics/soft/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int MAX_DISPLAY_SIDE = 4096;
constexpr COLORREF BACK_BUFFER_COLOR = RGB(4, 0, 0);
constexpr COLORREF KEY_COLOR = RGB(255, 0, 255);

// A memory context owns the bitmap selected into it: deleting the context
// deselects it, so the bitmap can then be deleted too.
void freeMemoryContext(HDC dc) {
    if (!dc) return;
    // Asked for before DeleteDC, since the context is the only place the bitmap's handle is kept.
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    DeleteDC(dc);
    if (bitmap) DeleteObject(bitmap);
}

// FillRect leaves out the right and bottom edges of its rectangle, so 0 to width and 0 to height
// covers the bitmap exactly.
void fillContext(HDC dc, int width, int height, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    const RECT rect{0, 0, width, height};
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// A section in the file's own format holding the file's own pixel rows, as
// loading a bitmap file as a section gives: exact colours, no conversion.
HBITMAP sectionOf(const uint8_t* file, const BitmapLayout& layout) {
    // Laid out as a BITMAPINFO with room for a full 256-colour table, which is what allows the
    // cast below. Zeroing it leaves entries beyond the file's palette black.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = layout.width;
    // A negative height tells GDI that the first row in memory is the top one, so rows can be
    // copied in file order either way round.
    info.header.biHeight = layout.topDown ? -layout.height : layout.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(layout.bits);
    info.header.biCompression = BI_RGB;
    for (size_t i = 0; i < layout.palette.size(); ++i) {
        const ColorRef colour = layout.palette[i];
        info.colours[i] = RGBQUAD{static_cast<BYTE>(blueOf(colour)), static_cast<BYTE>(greenOf(colour)),
                                  static_cast<BYTE>(redOf(colour)), 0};
    }
    void* bits = nullptr;
    HBITMAP section =
        CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    // One block copy is enough because both sides pad their rows to four bytes: a 24-bit picture 3
    // pixels wide has 9 bytes of pixels and a stride of 12.
    if (section) std::memcpy(bits, file + layout.pixelOffset, layout.stride * static_cast<size_t>(layout.height));
    return section;
}

}  // namespace

GdiSurfaceTable::~GdiSurfaceTable() { releaseAll(); }

// The requested colour depth is ignored; the back buffer takes the window's format. isOpen is set
// last, so a first call that fails leaves surface creation refused.
int GdiSurfaceTable::openDisplay(void* windowHandle, int width, int height, int) {
    if (!windowHandle || width < 1 || height < 1 || width > MAX_DISPLAY_SIDE || height > MAX_DISPLAY_SIDE) return 0;
    window = static_cast<HWND>(windowHandle);
    HDC windowDc = GetDC(window);
    // Made from the window's context, not from the new memory context: that one starts with a
    // monochrome bitmap, and a bitmap compatible with it would be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, height);
    if (!bitmap) {
        ReleaseDC(window, windowDc);
        return 0;
    }
    backBufferDc = CreateCompatibleDC(windowDc);
    ReleaseDC(window, windowDc);
    if (!backBufferDc) {
        DeleteObject(bitmap);
        return 0;
    }
    SelectObject(backBufferDc, bitmap);
    fillContext(backBufferDc, width, height, BACK_BUFFER_COLOR);
    displayWidth = width;
    displayHeight = height;
    colorKey = KEY_COLOR;
    isOpen = 1;
    return 1;
}

void GdiSurfaceTable::freeRecord(Record* record) {
    freeMemoryContext(record->imageDc);
    freeMemoryContext(record->maskDc);
    delete record;
}

void GdiSurfaceTable::releaseAll() {
    slots.takeAll(freeRecord);
    freeMemoryContext(backBufferDc);
    // Cleared so that a second call, such as the destructor's after an explicit release, finds
    // nothing to free.
    backBufferDc = nullptr;
    isOpen = 0;
}

// The back buffer stands in for the screen: it has the screen's format, and
// taking the screen's own context costs a round trip to the window system
// for every surface.
SurfaceHandle GdiSurfaceTable::createSurface(int width, int height, int) {
    if (!isOpen) return 0;
    return addSurface(width, height, CreateCompatibleBitmap(backBufferDc, width, height));
}

// Takes over the bitmap in every case. On success it stays selected in imageDc and freeRecord
// deletes it with the context; when no handle comes back it is deleted here. A null bitmap is
// accepted and answers 0, so callers can pass a creation result straight in.
SurfaceHandle GdiSurfaceTable::addSurface(int width, int height, HBITMAP bitmap) {
    if (!bitmap) return 0;
    const SurfaceHandle handle = slots.allocate(width, height, [&](Record& record) {
        record.imageDc = CreateCompatibleDC(backBufferDc);
        if (!record.imageDc) return false;
        SelectObject(record.imageDc, bitmap);
        return true;
    });
    if (!handle) DeleteObject(bitmap);
    return handle;
}

// Read in one piece by the project's own reader: under Wine each LoadImageA
// costs several round trips to the server.
SurfaceHandle GdiSurfaceTable::loadBitmap(const char* path, int) {
    std::vector<uint8_t> file;
    BitmapLayout layout;
    if (!isOpen || !path || !readFileBytes(path, file) || !readBitmapLayout(file.data(), file.size(), layout)) return 0;
    // The section holds its own copy of the pixels, so the file's bytes can go when this returns.
    return addSurface(layout.width, layout.height, sectionOf(file.data(), layout));
}

SurfaceHandle GdiSurfaceTable::cutSurface(SurfaceHandle source, int left, int top, int width, int height,
                                          int inVideoMemory) {
    const Record* from = slots.find(source);
    int right = left + width, bottom = top + height;
    if (!from || right <= left || bottom <= top) return 0;
    // Limits only the right and bottom edges: cutting 40 wide from left 80 of a 100-wide source
    // gives right 120, limited to 100, so a surface 20 wide.
    right = std::min(right, from->width);
    bottom = std::min(bottom, from->height);
    // A rectangle that starts past the source's edge is empty once limited.
    if (right <= left || bottom <= top) return 0;
    const SurfaceHandle handle = createSurface(right - left, bottom - top, inVideoMemory);
    if (!handle) return 0;
    BitBlt(slots.find(handle)->imageDc, 0, 0, right - left, bottom - top, from->imageDc, left, top, SRCCOPY);
    return handle;
}

// Only the image is copied. The duplicate has no mask and needs its own makeMask before drawKeyed
// will draw it.
SurfaceHandle GdiSurfaceTable::duplicateSurface(SurfaceHandle source, int inVideoMemory) {
    const Record* from = slots.find(source);
    if (!from || !from->imageDc) return 0;
    const SurfaceHandle handle = createSurface(from->width, from->height, inVideoMemory);
    if (handle) copySurface(handle, source);
    return handle;
}

void GdiSurfaceTable::releaseSurface(SurfaceHandle handle) {
    if (Record* record = slots.take(handle)) freeRecord(record);
}

int GdiSurfaceTable::copySurface(SurfaceHandle destination, SurfaceHandle source) {
    const Record* to = slots.find(destination);
    const Record* from = slots.find(source);
    if (!to || !from || !to->imageDc || !from->imageDc) return 0;
    // Copies the common top-left part without scaling: a 64x48 source into a 32x64 destination
    // fills 32x48, and the rows below keep their pixels.
    BitBlt(to->imageDc, 0, 0, std::min(to->width, from->width), std::min(to->height, from->height), from->imageDc, 0, 0,
           SRCCOPY);
    return 1;
}

void GdiSurfaceTable::drawInto(SurfaceHandle destination, SurfaceHandle source, int x, int y) {
    const Record* to = slots.find(destination);
    const Record* from = slots.find(source);
    if (!to || !from || !to->imageDc || !from->imageDc) return;
    // A plain copy: pixels of the key colour overwrite the destination like any others.
    BitBlt(to->imageDc, x, y, from->width, from->height, from->imageDc, 0, 0, SRCCOPY);
}

void GdiSurfaceTable::fillSurface(SurfaceHandle handle, int red, int green, int blue) {
    const Record* record = slots.find(handle);
    if (!record || !record->imageDc) return;
    // Each channel keeps its low eight bits, so 256 becomes 0 rather than 255.
    fillContext(record->imageDc, record->width, record->height, RGB(red & 0xFF, green & 0xFF, blue & 0xFF));
}

// The mask is a snapshot: filling or drawing into the surface later doesn't update it, and a
// second call answers 0 and keeps the first mask. Make it once the picture is final.
int GdiSurfaceTable::makeMask(SurfaceHandle handle) {
    Record* record = slots.find(handle);
    if (!record || !record->imageDc || record->maskDc) return 0;
    HBITMAP mask = CreateBitmap(record->width, record->height, 1, 1, nullptr);
    if (!mask) return 0;
    HDC maskDc = CreateCompatibleDC(nullptr);
    if (!maskDc) {
        DeleteObject(mask);
        return 0;
    }
    SelectObject(maskDc, mask);
    // Colour to monochrome: pixels of the background colour become 1 (transparent).
    SetBkColor(record->imageDc, KEY_COLOR);
    BitBlt(maskDc, 0, 0, record->width, record->height, record->imageDc, 0, 0, SRCCOPY);
    record->maskDc = maskDc;
    return 1;
}

void GdiSurfaceTable::drawOpaque(SurfaceHandle handle, int x, int y) {
    Record* record = slots.find(handle);
    if (!record) return;
    // Recorded before the off-screen test, so a picture beyond the right or bottom edge still has
    // its new position.
    record->x = x;
    record->y = y;
    if (x > displayWidth || y > displayHeight) return;
    const int w = std::min(record->width, displayWidth - x);
    const int h = std::min(record->height, displayHeight - y);
    BitBlt(backBufferDc, x, y, w, h, record->imageDc, 0, 0, SRCCOPY);
}

// Opaque pixels end as (back AND tint) OR (image AND NOT tint): the mask's 1
// bits become the back buffer's white background, its 0 bits the text colour.
void GdiSurfaceTable::drawKeyed(SurfaceHandle handle, int x, int y) {
    Record* record = slots.find(handle);
    if (!record || !record->imageDc || !record->maskDc) return;
    const int w = record->width, h = record->height;
    // XOR, AND, XOR. For a transparent pixel with back 0x12 and image 0xFF, the first gives 0xED,
    // the white mask keeps it, and the last brings back 0x12. For an opaque pixel with a black
    // tint the AND leaves 0, so the last XOR writes the image itself. The order matters, and all
    // three must use the same rectangle.
    BitBlt(backBufferDc, x, y, w, h, record->imageDc, 0, 0, SRCINVERT);
    BitBlt(backBufferDc, x, y, w, h, record->maskDc, 0, 0, SRCAND);
    BitBlt(backBufferDc, x, y, w, h, record->imageDc, 0, 0, SRCINVERT);
    record->x = x;
    record->y = y;
}

// Leaves the recorded position as it was, unlike drawOpaque and drawKeyed.
void GdiSurfaceTable::drawStretched(SurfaceHandle handle, int x, int y, int width, int height) {
    const Record* record = slots.find(handle);
    if (!record) return;
    StretchBlt(backBufferDc, x, y, width, height, record->imageDc, 0, 0, record->width, record->height, SRCCOPY);
}

void GdiSurfaceTable::setPosition(SurfaceHandle handle, int x, int y) {
    if (Record* record = slots.find(handle)) {
        record->x = x;
        record->y = y;
    }
}

// Outside its bitmap GetPixel answers CLR_INVALID, which is not the key: opaque.
int GdiSurfaceTable::collide(SurfaceHandle first, SurfaceHandle second) {
    const Record* a = slots.find(first);
    const Record* b = slots.find(second);
    CollisionRegion region;
    if (!a || !b || !findCollisionRegion(*a, *b, region)) return 0;
    // Reads the image and not the mask, so surfaces without a mask can collide too. Only an exact
    // match with the key counts as transparent.
    auto opaque = [this](HDC dc) { return [this, dc](int x, int y) { return GetPixel(dc, x, y) != colorKey; }; };
    return scanCollisionRegion(region, opaque(a->imageDc), opaque(b->imageDc));
}

void GdiSurfaceTable::present() { presentAt(0, 0); }

void GdiSurfaceTable::presentAt(int x, int y) {
    if (!isOpen) return;
    // Worked out anew for each present rather than kept from openDisplay.
    const PicturePlace place = placePictureIn(window, displayWidth, displayHeight);
    HDC windowDc = GetDC(window);
    copyPicture(windowDc, place, backBufferDc, displayWidth, displayHeight, x, y);
    ReleaseDC(window, windowDc);
}

ColorRef GdiSurfaceTable::setKeyedTint(int red, int green, int blue) {
    // The tint is the back buffer's text colour, which GDI puts in place of the mask's 0 bits in
    // drawKeyed. It stays until changed; the previous colour is returned, so a caller can put it
    // back.
    return SetTextColor(backBufferDc, RGB(red, green, blue));
}

HDC GdiSurfaceTable::imageContext(SurfaceHandle handle) const {
    const Record* record = slots.find(handle);
    return record ? record->imageDc : nullptr;
}

HDC GdiSurfaceTable::maskContext(SurfaceHandle handle) const {
    const Record* record = slots.find(handle);
    return record ? record->maskDc : nullptr;
}

// An unknown handle answers 0, which looks the same as a surface recorded at 0.
int GdiSurfaceTable::recordedX(SurfaceHandle handle) const {
    const Record* record = slots.find(handle);
    return record ? record->x : 0;
}

int GdiSurfaceTable::recordedY(SurfaceHandle handle) const {
    const Record* record = slots.find(handle);
    return record ? record->y : 0;
}
