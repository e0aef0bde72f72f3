#include "graphics/ddraw/DirectDrawSurfaceTable.h"

#include "graphics/CollisionRegion.h"

#include <cstdint>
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

// A surface's 16-bit pixels while it is locked.
class LockedPixels {
public:
    explicit LockedPixels(IDirectDrawSurface7* s) : surface(s) {
        DDSURFACEDESC2 description = surfaceDescription(0);
        if (surface) result = surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr);
        if (SUCCEEDED(result)) {
            pixels = static_cast<const uint16_t*>(description.lpSurface);
            pixelsPerRow = description.lPitch / 2;
        }
    }
    ~LockedPixels() {
        if (pixels) surface->Unlock(nullptr);
    }
    LockedPixels(const LockedPixels&) = delete;
    LockedPixels& operator=(const LockedPixels&) = delete;

    HRESULT lockResult() const { return result; }
    uint16_t at(int column, int row) const { return pixels[static_cast<ptrdiff_t>(row) * pixelsPerRow + column]; }

private:
    IDirectDrawSurface7* surface;
    const uint16_t* pixels = nullptr;
    long pixelsPerRow = 0;
    HRESULT result = E_POINTER;
};

// GDI converts the bitmap's colours to the surface's format on the copy, so
// pure magenta becomes the colour key.
bool copyBitmap(HBITMAP bitmap, int left, int top, int width, int height, IDirectDrawSurface7* surface) {
    HDC surfaceDc = nullptr;
    if (FAILED(surface->GetDC(&surfaceDc))) return false;
    HDC bitmapDc = CreateCompatibleDC(surfaceDc);
    HGDIOBJ previous = SelectObject(bitmapDc, bitmap);
    const bool copied = BitBlt(surfaceDc, 0, 0, width, height, bitmapDc, left, top, SRCCOPY);
    SelectObject(bitmapDc, previous);
    DeleteDC(bitmapDc);
    surface->ReleaseDC(surfaceDc);
    return copied;
}

HBITMAP loadBitmapFile(const char* path) {
    return static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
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
    if (FAILED(directDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN))) return 0;
    if (FAILED(directDraw->SetDisplayMode(width, height, bitsPerPixel, 0, 0))) return 0;

    DDSURFACEDESC2 description = surfaceDescription(DDSD_CAPS | DDSD_BACKBUFFERCOUNT);
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    description.dwBackBufferCount = 1;
    if (FAILED(directDraw->CreateSurface(&description, &primary, nullptr))) {
        primary = nullptr;
        return 0;
    }

    DDSCAPS2 backBufferCaps{};
    backBufferCaps.dwCaps = DDSCAPS_BACKBUFFER;
    if (FAILED(primary->GetAttachedSurface(&backBufferCaps, &backBuffer))) {
        backBuffer = nullptr;
        return 0;
    }
    clearScreen();

    pixelFormat = DDPIXELFORMAT{};
    pixelFormat.dwSize = sizeof pixelFormat;
    primary->GetPixelFormat(&pixelFormat);
    colorKey = pixelFormat.dwRBitMask + pixelFormat.dwBBitMask;
    colorKeyRange.dwColorSpaceLowValue = colorKey;
    colorKeyRange.dwColorSpaceHighValue = colorKey;

    // No gamma control, or one that reports a ramp of zeros, means fades
    // cannot work here: scaling that ramp would only blacken the screen.
    if (FAILED(primary->QueryInterface(IID_IDirectDrawGammaControl, reinterpret_cast<void**>(&gammaControl))))
        gammaControl = nullptr;
    gammaSupported =
        gammaControl && SUCCEEDED(gammaControl->GetGammaRamp(0, &gammaRamp)) && isUsableGammaRamp(gammaRamp);
    savedGammaRamp = gammaRamp;

    displayWidth = width;
    displayHeight = height;
    return 1;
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
    releaseInterface(primary);
    releaseInterface(directDraw);
}

SurfaceHandle DirectDrawSurfaceTable::createSurface(int width, int height, int inVideoMemory) {
    if (!directDraw) return 0;
    return slots.allocate(width, height, [&](Record& record) {
        DDSURFACEDESC2 description = surfaceDescription(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH);
        description.dwWidth = static_cast<DWORD>(width);
        description.dwHeight = static_cast<DWORD>(height);
        description.ddsCaps.dwCaps =
            DDSCAPS_OFFSCREENPLAIN | (inVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
        if (FAILED(directDraw->CreateSurface(&description, &record.surface, nullptr))) {
            record.surface = nullptr;
            return false;
        }
        record.surface->SetColorKey(DDCKEY_SRCBLT, &colorKeyRange);
        return true;
    });
}

SurfaceHandle DirectDrawSurfaceTable::loadBitmap(const char* path, int inVideoMemory) {
    HBITMAP loaded = loadBitmapFile(path);
    if (!loaded) return 0;
    BITMAP info{};
    GetObjectA(loaded, sizeof info, &info);
    const SurfaceHandle handle = createSurface(info.bmWidth, info.bmHeight, inVideoMemory);
    if (handle) {
        Record* record = slots.find(handle);
        copyBitmap(loaded, 0, 0, info.bmWidth, info.bmHeight, record->surface);
        record->surface->SetColorKey(DDCKEY_SRCBLT, &colorKeyRange);
        record->origin = PictureOrigin{path};
    }
    DeleteObject(loaded);
    return handle;
}

SurfaceHandle DirectDrawSurfaceTable::cutSurface(SurfaceHandle source, int left, int top, int width, int height,
                                                 int inVideoMemory) {
    const Record* from = slots.find(source);
    if (!from) return 0;
    const SurfaceHandle handle = createSurface(width, height, inVideoMemory);
    if (!handle) return 0;
    RECT rect{left, top, left + width, top + height};
    Record* record = slots.find(handle);
    if (check(record->surface->BltFast(0, 0, from->surface, &rect, DDBLTFAST_WAIT)) && from->origin.known())
        record->origin = from->origin.offsetBy(left, top);
    return handle;
}

SurfaceHandle DirectDrawSurfaceTable::duplicateSurface(SurfaceHandle source, int inVideoMemory) {
    const Record* from = slots.find(source);
    if (!from) return 0;
    return cutSurface(source, 0, 0, from->width, from->height, inVideoMemory);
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
    const LockedPixels pixelsA(a->surface);
    const LockedPixels pixelsB(b->surface);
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

void DirectDrawSurfaceTable::present() {
    if (primary) check(primary->Flip(nullptr, DDFLIP_WAIT));
}

bool DirectDrawSurfaceTable::check(HRESULT result) {
    if (result == DDERR_SURFACELOST) lost = true;
    return SUCCEEDED(result);
}

void DirectDrawSurfaceTable::clearScreen() {
    DDBLTFX black{};
    black.dwSize = sizeof black;
    black.dwFillColor = 0;
    check(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &black));
    check(backBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &black));
}

// Nothing is restored while another program holds the screen; the loop asks
// again next frame. Each file is loaded once, however many cuts it gave.
int DirectDrawSurfaceTable::restoreSurfaces() {
    if (!lost) return 1;
    if (!directDraw || FAILED(directDraw->TestCooperativeLevel()) || FAILED(directDraw->RestoreAllSurfaces())) return 0;
    lost = false;
    std::map<std::string, HBITMAP> files;
    for (SurfaceHandle handle = 1; handle <= MAX_SURFACES; ++handle) {
        Record* record = slots.find(handle);
        if (!record || !record->origin.known()) continue;
        auto file = files.find(record->origin.path);
        if (file == files.end())
            file = files.emplace(record->origin.path, loadBitmapFile(record->origin.path.c_str())).first;
        if (file->second)
            copyBitmap(file->second, record->origin.left, record->origin.top, record->width, record->height,
                       record->surface);
        record->surface->SetColorKey(DDCKEY_SRCBLT, &colorKeyRange);
    }
    for (auto& file : files)
        if (file.second) DeleteObject(file.second);
    clearScreen();
    return lost ? 0 : 1;
}

void DirectDrawSurfaceTable::setGamma(int redPercent, int greenPercent, int bluePercent) {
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
