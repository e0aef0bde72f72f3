#pragma once

// quarzo-ddraw in a window, where the full screen could not be had: its
// 16-bit 5-6-5 frames are turned into the window's colours through the
// fade's brightness, the display's gamma ramp standing aside, and copied
// into the window as quarzo-gdi copies its picture.

#include <windows.h>

#include <cstdint>
#include <vector>

class FrameInWindow {
public:
    FrameInWindow();

    // Each channel's level scaled by its percentage, truncating, as the
    // full screen scales its gamma ramp.
    void setBrightness(int redPercent, int greenPercent, int bluePercent);
    // The 32-bit pixel a 5-6-5 pixel shows as now.
    uint32_t shownPixel(uint16_t pixel) const {
        return redLevels[pixel >> 11] | greenLevels[(pixel >> 5) & 0x3F] | blueLevels[pixel & 0x1F];
    }
    // A frame of width x height 5-6-5 pixels, rows pitch bytes apart.
    void show(HWND window, const uint8_t* pixels, long pitch, int width, int height);

private:
    uint32_t redLevels[32] = {};
    uint32_t greenLevels[64] = {};
    uint32_t blueLevels[32] = {};
    std::vector<uint32_t> shown;
};
