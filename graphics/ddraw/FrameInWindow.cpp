#include "graphics/ddraw/FrameInWindow.h"

#include "graphics/gdi/PictureInWindow.h"

namespace {

constexpr int FULL_BRIGHTNESS = 100;

// A channel of `bits` bits widened to 8 as a display shows it, its high bits
// repeated below, then dimmed.
uint32_t shownLevel(int level, int bits, int percent) {
    const int wide = level << (8 - bits) | level >> (2 * bits - 8);
    return static_cast<uint32_t>(wide * percent / FULL_BRIGHTNESS);
}

template <int Levels>
void fillLevels(uint32_t (&levels)[Levels], int bits, int percent, int shift) {
    for (int level = 0; level < Levels; ++level) levels[level] = shownLevel(level, bits, percent) << shift;
}

}  // namespace

FrameInWindow::FrameInWindow() { setBrightness(FULL_BRIGHTNESS, FULL_BRIGHTNESS, FULL_BRIGHTNESS); }

void FrameInWindow::setBrightness(int redPercent, int greenPercent, int bluePercent) {
    fillLevels(redLevels, 5, redPercent, 16);
    fillLevels(greenLevels, 6, greenPercent, 8);
    fillLevels(blueLevels, 5, bluePercent, 0);
}

void FrameInWindow::show(HWND window, const uint8_t* pixels, long pitch, int width, int height) {
    shown.resize(static_cast<size_t>(width) * height);
    uint32_t* out = shown.data();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(pixels + static_cast<ptrdiff_t>(y) * pitch);
        for (int x = 0; x < width; ++x) *out++ = shownPixel(row[x]);
    }
    const PicturePlace place = placePictureIn(window, width, height);
    HDC windowDc = GetDC(window);
    copyPixels(windowDc, place, shown.data(), width, height);
    ReleaseDC(window, windowDc);
    // Wine puts what was drawn into a window on the screen when its thread
    // next looks at its messages, and a frame step may wait seconds (the
    // level's announcement) or fade without doing so.
    MSG message;
    PeekMessageA(&message, window, 0, 0, PM_NOREMOVE);
}
