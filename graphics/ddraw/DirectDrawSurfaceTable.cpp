#include "graphics/ddraw/DirectDrawSurfaceTable.h"

#include "graphics/CollisionRegion.h"
#include "graphics/soft/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace {

template <class Interface>
void releaseInterface(Interface*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The sizes the interfaces check are those of this platform's structures
// (DDSURFACEDESC2 and DDBLTFX hold pointers, so they are larger on 64 bits).
DDSURFACEDESC2 surfaceDescription(DWORD flags) {
    DDSURFACEDESC2 description{};
    description.dwSize = sizeof description;
    description.dwFlags = flags;
    return description;
}

// A surface's pixels while it is locked.
class LockedPixels {
public:
    LockedPixels(IDirectDrawSurface7* s, DWORD flags) : surface(s) {
        DDSURFACEDESC2 description = surfaceDescription(0);
        if (surface) result = surface->Lock(nullptr, &description, flags | DDLOCK_WAIT, nullptr);
        if (SUCCEEDED(result)) {
            bytes = static_cast<uint8_t*>(description.lpSurface);
            pitch = description.lPitch;
        }
    }
    ~LockedPixels() {
        if (bytes) surface->Unlock(nullptr);
    }
    LockedPixels(const LockedPixels&) = delete;
    LockedPixels& operator=(const LockedPixels&) = delete;

    HRESULT lockResult() const { return result; }
    uint8_t* row(int y) const { return bytes + static_cast<ptrdiff_t>(y) * pitch; }
    long rowPitch() const { return pitch; }
    uint16_t at(int column, int row) const { return reinterpret_cast<const uint16_t*>(this->row(row))[column]; }

private:
    IDirectDrawSurface7* surface;
    uint8_t* bytes = nullptr;
    long pitch = 0;
    HRESULT result = E_POINTER;
};

// One channel of 0..255 in the bits of its mask, keeping the high bits.
DWORD channelIn(int value, DWORD mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    int bits = 0;
    while (bits < 8 && mask >> (shift + bits) & 1) ++bits;
    return static_cast<DWORD>(value >> (8 - bits)) << shift;
}

// GDI's own copy of a bitmap onto a surface.
bool copyBitmap(HBITMAP bitmap, IDirectDrawSurface7* surface, int width, int height) {
    HDC surfaceDc = nullptr;
    if (FAILED(surface->GetDC(&surfaceDc))) return false;
    HDC bitmapDc = CreateCompatibleDC(surfaceDc);
    HGDIOBJ previous = SelectObject(bitmapDc, bitmap);
    const bool copied = BitBlt(surfaceDc, 0, 0, width, height, bitmapDc, 0, 0, SRCCOPY);
    SelectObject(bitmapDc, previous);
    DeleteDC(bitmapDc);
    surface->ReleaseDC(surfaceDc);
    return copied;
}

// A 256 x 3 bitmap of the screen's kind, as a bitmap file loads: every
// level of red, of green and of blue, a row each.
HBITMAP channelLevels() {
    static uint32_t levels[3][256];
    const int shifts[] = {16, 8, 0};
    for (int row = 0; row < 3; ++row)
        for (uint32_t level = 0; level < 256; ++level) levels[row][level] = level << shifts[row];
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 256;
    info.bmiHeader.biHeight = -3;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screenDc = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBitmap(screenDc, &info.bmiHeader, CBM_INIT, levels, &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screenDc);
    return bitmap;
}

}  // namespace

DDGAMMARAMP scaleGammaRamp(const DDGAMMARAMP& saved, int redPercent, int greenPercent, int bluePercent) {
    DDGAMMARAMP scaled{};
    for (int i = 0; i < 256; ++i) {
        scaled.red[i] = static_cast<WORD>(saved.red[i] * redPercent / 100);
        scaled.green[i] = static_cast<WORD>(saved.green[i] * greenPercent / 100);
        scaled.blue[i] = static_cast<WORD>(saved.blue[i] * bluePercent / 100);
    }
    return scaled;
}

bool isUsableGammaRamp(const DDGAMMARAMP& ramp) {
    for (int i = 0; i < 256; ++i)
        if (ramp.red[i] || ramp.green[i] || ramp.blue[i]) return true;
    return false;
}

DirectDrawSurfaceTable::~DirectDrawSurfaceTable() { releaseAll(); }

int DirectDrawSurfaceTable::openDisplay(void* windowHandle, int width, int height, int bitsPerPixel) {
    window = static_cast<HWND>(windowHandle);
    if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&directDraw), IID_IDirectDraw7, nullptr))) {
        directDraw = nullptr;
        return 0;
    }
    if (!takeFullScreen(width, height, bitsPerPixel) && !openInWindow(width, height)) return 0;
    clearScreen();
    learnPixelFormat();
    if (!windowed) learnGamma();
    displayWidth = width;
    displayHeight = height;
    return 1;
}

// Refused, the full screen gives the window back its place and frame.
bool DirectDrawSurfaceTable::takeFullScreen(int width, int height, int bitsPerPixel) {
    placementBefore = WINDOWPLACEMENT{};
    placementBefore.length = sizeof placementBefore;
    GetWindowPlacement(window, &placementBefore);
    styleBefore = GetWindowLongPtrA(window, GWL_STYLE);
    if (FAILED(directDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN))) return false;
    if (SUCCEEDED(directDraw->SetDisplayMode(width, height, bitsPerPixel, 0, 0))) {
        DDSURFACEDESC2 description = surfaceDescription(DDSD_CAPS | DDSD_BACKBUFFERCOUNT);
        description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
        description.dwBackBufferCount = 1;
        DDSCAPS2 backBufferCaps{};
        backBufferCaps.dwCaps = DDSCAPS_BACKBUFFER;
        if (FAILED(directDraw->CreateSurface(&description, &primary, nullptr)))
            primary = nullptr;
        else if (FAILED(primary->GetAttachedSurface(&backBufferCaps, &backBuffer)))
            backBuffer = nullptr;
        if (backBuffer) return true;
        directDraw->RestoreDisplayMode();
    }
    releaseInterface(primary);
    directDraw->SetCooperativeLevel(window, DDSCL_NORMAL);
    restoreWindowPlacement();
    return false;
}

void DirectDrawSurfaceTable::restoreWindowPlacement() {
    SetWindowLongPtrA(window, GWL_STYLE, styleBefore);
    SetWindowPlacement(window, &placementBefore);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

// The window shows 5-6-5 frames whatever the desktop's format, so that every
// picture has the colours and the key it has full screen.
bool DirectDrawSurfaceTable::openInWindow(int width, int height) {
    if (FAILED(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL))) return false;
    windowed = true;
    backBuffer = newOffscreenSurface(width, height, 0);
    shownFrame = newOffscreenSurface(width, height, 0);
    return backBuffer && shownFrame;
}

void DirectDrawSurfaceTable::learnPixelFormat() {
    pixelFormat = DDPIXELFORMAT{};
    pixelFormat.dwSize = sizeof pixelFormat;
    backBuffer->GetPixelFormat(&pixelFormat);
    colorKey = pixelFormat.dwRBitMask + pixelFormat.dwBBitMask;
    colorKeyRange.dwColorSpaceLowValue = colorKey;
    colorKeyRange.dwColorSpaceHighValue = colorKey;
    learnChannelLevels();
}

// No gamma control, or one that reports a ramp of zeros, means fades
// cannot work here: scaling that ramp would only blacken the screen.
void DirectDrawSurfaceTable::learnGamma() {
    if (FAILED(primary->QueryInterface(IID_IDirectDrawGammaControl, reinterpret_cast<void**>(&gammaControl))))
        gammaControl = nullptr;
    gammaSupported =
        gammaControl && SUCCEEDED(gammaControl->GetGammaRamp(0, &gammaRamp)) && isUsableGammaRamp(gammaRamp);
    savedGammaRamp = gammaRamp;
}

void DirectDrawSurfaceTable::freeRecord(Record* record) {
    releaseInterface(record->surface);
    delete record;
}

// Gives the saved ramp back first, so that leaving in the middle of a fade
// does not leave the desktop dark.
void DirectDrawSurfaceTable::releaseAll() {
    slots.takeAll(freeRecord);
    if (gammaSupported) gammaControl->SetGammaRamp(0, &savedGammaRamp);
    gammaSupported = false;
    releaseInterface(gammaControl);
    releaseInterface(backBuffer);
    releaseInterface(shownFrame);
    releaseInterface(primary);
    releaseInterface(directDraw);
    windowed = false;
}

SurfaceHandle DirectDrawSurfaceTable::createSurface(int width, int height, int inVideoMemory) {
    if (!directDraw) return 0;
    return slots.allocate(width, height, [&](Record& record) {
        record.surface = newOffscreenSurface(width, height, inVideoMemory);
        if (!record.surface) return false;
        record.surface->SetColorKey(DDCKEY_SRCBLT, &colorKeyRange);
        return true;
    });
}

// In the window every surface is 5-6-5 and in system memory, where the
// frame's copy into the window reads it.
IDirectDrawSurface7* DirectDrawSurfaceTable::newOffscreenSurface(int width, int height, int inVideoMemory) {
    DDSURFACEDESC2 description = surfaceDescription(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH);
    description.dwWidth = static_cast<DWORD>(width);
    description.dwHeight = static_cast<DWORD>(height);
    description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (inVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    if (windowed) {
        description.dwFlags |= DDSD_PIXELFORMAT;
        description.ddpfPixelFormat.dwSize = sizeof description.ddpfPixelFormat;
        description.ddpfPixelFormat.dwFlags = DDPF_RGB;
        description.ddpfPixelFormat.dwRGBBitCount = 16;
        description.ddpfPixelFormat.dwRBitMask = 0xF800;
        description.ddpfPixelFormat.dwGBitMask = 0x07E0;
        description.ddpfPixelFormat.dwBBitMask = 0x001F;
        description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    }
    IDirectDrawSurface7* surface = nullptr;
    if (FAILED(directDraw->CreateSurface(&description, &surface, nullptr))) return nullptr;
    return surface;
}

// The file is read in one piece and its pixels written through a lock,
// converted as GDI converts them: under Wine, loading through GDI and
// cutting with the blitter cost many times more.
SurfaceHandle DirectDrawSurfaceTable::loadBitmap(const char* path, int inVideoMemory) {
    Image picture;
    if (!path || !readBitmap(path, picture)) return 0;
    const SurfaceHandle handle = createSurface(picture.width, picture.height, inVideoMemory);
    if (handle) {
        Record* record = slots.find(handle);
        writePicture(*record, picture, 0, 0);
        record->origin = PictureOrigin{path};
    }
    return handle;
}

// Every pixel is copied, the key too; a rectangle reaching past the source
// copies nothing, as the blitter refuses it.
SurfaceHandle DirectDrawSurfaceTable::cutSurface(SurfaceHandle source, int left, int top, int width, int height,
                                                 int inVideoMemory) {
    const Record* from = slots.find(source);
    if (!from) return 0;
    const SurfaceHandle handle = createSurface(width, height, inVideoMemory);
    if (!handle) return 0;
    Record* record = slots.find(handle);
    const bool inside = left >= 0 && top >= 0 && left + width <= from->width && top + height <= from->height;
    if (inside && copyRectangle(*from, left, top, *record) && from->origin.known())
        record->origin = from->origin.offsetBy(left, top);
    return handle;
}

SurfaceHandle DirectDrawSurfaceTable::duplicateSurface(SurfaceHandle source, int inVideoMemory) {
    const Record* from = slots.find(source);
    if (!from) return 0;
    return cutSurface(source, 0, 0, from->width, from->height, inVideoMemory);
}

bool DirectDrawSurfaceTable::writePicture(Record& record, const Image& picture, int left, int top) {
    const LockedPixels pixels(record.surface, DDLOCK_WRITEONLY);
    if (!check(pixels.lockResult())) return false;
    const size_t bytesPerPixel = pixelFormat.dwRGBBitCount / 8;
    const int width = std::min(record.width, picture.width - left);
    const int height = std::min(record.height, picture.height - top);
    if (width <= 0 || height <= 0) return true;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = pixels.row(y);
        const ColorRef* in = picture.pixels.data() + static_cast<size_t>(top + y) * picture.width + left;
        for (int x = 0; x < width; ++x, out += bytesPerPixel, ++in) {
            const DWORD pixel = redLevels[redOf(*in)] | greenLevels[greenOf(*in)] | blueLevels[blueOf(*in)];
            std::memcpy(out, &pixel, bytesPerPixel);
        }
    }
    return true;
}

// Pictures must look as they would had GDI copied them onto the surfaces,
// and GDIs differ in how they narrow a channel (Wine's keeps five bits of
// green on a 5-6-5 display, as a bitmap loaded for that screen has): GDI
// copies every level once and the surface tells what became of it. The
// masks' high bits stand in if it cannot.
void DirectDrawSurfaceTable::learnChannelLevels() {
    for (int level = 0; level < 256; ++level) {
        redLevels[level] = channelIn(level, pixelFormat.dwRBitMask);
        greenLevels[level] = channelIn(level, pixelFormat.dwGBitMask);
        blueLevels[level] = channelIn(level, pixelFormat.dwBBitMask);
    }
    IDirectDrawSurface7* surface = newOffscreenSurface(256, 3, 1);
    if (!surface) return;
    HBITMAP levels = channelLevels();
    if (levels && copyBitmap(levels, surface, 256, 3)) {
        const LockedPixels pixels(surface, DDLOCK_READONLY);
        const size_t bytesPerPixel = pixelFormat.dwRGBBitCount / 8;
        DWORD* tables[] = {redLevels, greenLevels, blueLevels};
        for (int row = 0; SUCCEEDED(pixels.lockResult()) && row < 3; ++row)
            for (int level = 0; level < 256; ++level) {
                DWORD pixel = 0;
                std::memcpy(&pixel, pixels.row(row) + level * bytesPerPixel, bytesPerPixel);
                tables[row][level] = pixel;
            }
    }
    if (levels) DeleteObject(levels);
    surface->Release();
}

bool DirectDrawSurfaceTable::copyRectangle(const Record& from, int left, int top, Record& to) {
    const LockedPixels source(from.surface, DDLOCK_READONLY);
    const LockedPixels destination(to.surface, DDLOCK_WRITEONLY);
    if (!check(source.lockResult()) || !check(destination.lockResult())) return false;
    const size_t bytesPerPixel = pixelFormat.dwRGBBitCount / 8;
    for (int y = 0; y < to.height; ++y)
        std::memcpy(destination.row(y), source.row(top + y) + static_cast<size_t>(left) * bytesPerPixel,
                    static_cast<size_t>(to.width) * bytesPerPixel);
    return true;
}

void DirectDrawSurfaceTable::releaseSurface(SurfaceHandle handle) {
    if (Record* record = slots.take(handle)) freeRecord(record);
}

// Surfaces of different sizes are scaled by the blitter.
int DirectDrawSurfaceTable::copySurface(SurfaceHandle destination, SurfaceHandle source) {
    const Record* to = slots.find(destination);
    const Record* from = slots.find(source);
    if (!to || !from) return 0;
    RECT toRect{0, 0, to->width, to->height};
    RECT fromRect{0, 0, from->width, from->height};
    return check(to->surface->Blt(&toRect, from->surface, &fromRect, DDBLT_WAIT, nullptr)) ? 1 : 0;
}

// No clipping: a rectangle leaving the destination is refused.
void DirectDrawSurfaceTable::drawInto(SurfaceHandle destination, SurfaceHandle source, int x, int y) {
    const Record* to = slots.find(destination);
    const Record* from = slots.find(source);
    if (!to || !from) return;
    RECT toRect{x, y, x + from->width, y + from->height};
    RECT fromRect{0, 0, from->width, from->height};
    check(to->surface->Blt(&toRect, from->surface, &fromRect, DDBLT_WAIT, nullptr));
}

void DirectDrawSurfaceTable::fillSurface(SurfaceHandle handle, int red, int green, int blue) {
    const Record* record = slots.find(handle);
    HDC surfaceDc = nullptr;
    if (!record || !check(record->surface->GetDC(&surfaceDc))) return;
    HBRUSH brush = CreateSolidBrush(RGB(red & 0xFF, green & 0xFF, blue & 0xFF));
    const RECT rect{0, 0, record->width, record->height};
    FillRect(surfaceDc, &rect, brush);
    DeleteObject(brush);
    record->surface->ReleaseDC(surfaceDc);
}

void DirectDrawSurfaceTable::drawKeyed(SurfaceHandle handle, int x, int y) {
    if (Record* record = slots.find(handle)) blitKeyed(*record, x, y, record->width, record->height);
}

void DirectDrawSurfaceTable::drawKeyedPart(SurfaceHandle handle, int x, int y, int width, int height) {
    if (Record* record = slots.find(handle)) blitKeyed(*record, x, y, width, height);
}

// Clipped horizontally only; BltFast refuses a rectangle that leaves the
// back buffer at the top or bottom, so such a draw shows nothing.
void DirectDrawSurfaceTable::blitKeyed(Record& record, int x, int y, int width, int height) {
    RECT rect{0, 0, width, height};
    if (x < 0) {
        rect.left = -x;
        x = 0;
    } else if (x + width > displayWidth) {
        rect.right = displayWidth - x;
    }
    record.x = x;
    record.y = y;
    if (backBuffer)
        check(backBuffer->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), record.surface, &rect,
                                  DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT));
}

void DirectDrawSurfaceTable::setPosition(SurfaceHandle handle, int x, int y) {
    if (Record* record = slots.find(handle)) {
        record->x = x;
        record->y = y;
    }
}

int DirectDrawSurfaceTable::collide(SurfaceHandle first, SurfaceHandle second) {
    const Record* a = slots.find(first);
    const Record* b = slots.find(second);
    CollisionRegion region;
    if (!a || !b || !findCollisionRegion(*a, *b, region)) return 0;
    const LockedPixels pixelsA(a->surface, DDLOCK_READONLY);
    const LockedPixels pixelsB(b->surface, DDLOCK_READONLY);
    if (!check(pixelsA.lockResult()) || !check(pixelsB.lockResult())) return 0;
    // Outside the first surface nothing is read and the position counts as
    // opaque; the region never leaves the second, but nothing outside is read.
    auto opaqueIn = [this](const Record& record, const LockedPixels& pixels, bool outsideIsOpaque) {
        return [&record, &pixels, outsideIsOpaque, this](int column, int row) {
            if (column < 0 || row < 0 || column >= record.width || row >= record.height) return outsideIsOpaque;
            return pixels.at(column, row) != colorKey;
        };
    };
    return scanCollisionRegion(region, opaqueIn(*a, pixelsA, true), opaqueIn(*b, pixelsB, false));
}

// In the window, as a flip: the back buffer then holds the older frame.
void DirectDrawSurfaceTable::present() {
    if (windowed) {
        showInWindow(backBuffer);
        std::swap(backBuffer, shownFrame);
    } else if (primary) {
        check(primary->Flip(nullptr, DDFLIP_WAIT));
    }
}

void DirectDrawSurfaceTable::repaintWindow() {
    if (windowed) showInWindow(shownFrame);
}

void DirectDrawSurfaceTable::showInWindow(IDirectDrawSurface7* frame) {
    const LockedPixels pixels(frame, DDLOCK_READONLY);
    if (check(pixels.lockResult()))
        frameInWindow.show(window, pixels.row(0), pixels.rowPitch(), displayWidth, displayHeight);
}

bool DirectDrawSurfaceTable::check(HRESULT result) {
    if (result == DDERR_SURFACELOST) lost = true;
    return SUCCEEDED(result);
}

void DirectDrawSurfaceTable::clearScreen() {
    DDBLTFX black{};
    black.dwSize = sizeof black;
    black.dwFillColor = 0;
    for (IDirectDrawSurface7* frame : {primary, backBuffer, shownFrame})
        if (frame) check(frame->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &black));
}

// Nothing is restored while another program holds the screen; the loop asks
// again next frame. Each file is loaded once, however many cuts it gave.
int DirectDrawSurfaceTable::restoreSurfaces() {
    if (!lost) return 1;
    if (!directDraw || (!windowed && !regainFullScreen()) || FAILED(directDraw->RestoreAllSurfaces())) return 0;
    lost = false;
    std::map<std::string, Image> files;
    for (SurfaceHandle handle = 1; handle <= MAX_SURFACES; ++handle) {
        Record* record = slots.find(handle);
        if (!record || !record->origin.known()) continue;
        auto file = files.find(record->origin.path);
        if (file == files.end()) {
            file = files.emplace(record->origin.path, Image()).first;
            readBitmap(record->origin.path, file->second);  // gone since: the surface keeps what it has
        }
        if (file->second.width) writePicture(*record, file->second, record->origin.left, record->origin.top);
        record->surface->SetColorKey(DDCKEY_SRCBLT, &colorKeyRange);
    }
    clearScreen();
    return lost ? 0 : 1;
}

bool DirectDrawSurfaceTable::regainFullScreen() {
    const HRESULT level = directDraw->TestCooperativeLevel();
    if (level == DDERR_NOEXCLUSIVEMODE || level == DDERR_EXCLUSIVEMODEALREADYSET) return false;
    if (SUCCEEDED(level) && SUCCEEDED(directDraw->RestoreAllSurfaces())) return true;
    return moveToWindow();
}

// A window that cannot be had leaves nothing to show: the game goes on
// without pictures until it is quit.
bool DirectDrawSurfaceTable::moveToWindow() {
    if (gammaSupported) gammaControl->SetGammaRamp(0, &savedGammaRamp);
    gammaSupported = false;
    releaseInterface(gammaControl);
    releaseInterface(backBuffer);
    releaseInterface(primary);
    directDraw->RestoreDisplayMode();
    restoreWindowPlacement();
    if (!openInWindow(displayWidth, displayHeight) || !remakeSurfacesForWindow()) {
        releaseAll();
        return false;
    }
    clearScreen();
    return true;
}

bool DirectDrawSurfaceTable::remakeSurfacesForWindow() {
    learnPixelFormat();
    for (SurfaceHandle handle = 1; handle <= MAX_SURFACES; ++handle) {
        Record* record = slots.find(handle);
        if (!record) continue;
        releaseInterface(record->surface);
        record->surface = newOffscreenSurface(record->width, record->height, 0);
        if (!record->surface) return false;
        record->surface->SetColorKey(DDCKEY_SRCBLT, &colorKeyRange);
    }
    return true;
}

void DirectDrawSurfaceTable::setGamma(int redPercent, int greenPercent, int bluePercent) {
    if (windowed) {
        frameInWindow.setBrightness(redPercent, greenPercent, bluePercent);
        showInWindow(shownFrame);
        return;
    }
    if (!gammaSupported) return;
    gammaRamp = scaleGammaRamp(savedGammaRamp, redPercent, greenPercent, bluePercent);
    gammaControl->SetGammaRamp(0, &gammaRamp);
}

ColorRef DirectDrawSurfaceTable::setKeyedTint(int red, int green, int blue) {
    const COLORREF previous = tint;
    tint = RGB(red, green, blue);
    return previous;
}

IDirectDrawSurface7* DirectDrawSurfaceTable::surfaceOf(SurfaceHandle handle) const {
    const Record* record = slots.find(handle);
    return record ? record->surface : nullptr;
}

int DirectDrawSurfaceTable::recordedX(SurfaceHandle handle) const {
    const Record* record = slots.find(handle);
    return record ? record->x : 0;
}

int DirectDrawSurfaceTable::recordedY(SurfaceHandle handle) const {
    const Record* record = slots.find(handle);
    return record ? record->y : 0;
}
