#include "graphics/ddraw/FrameInWindow.h"
#include "graphics/gdi/PictureInWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PlaceCase {
    int clientWidth, clientHeight;
    PicturePlace expected;
};

// Whole factors while one fits, the largest of them, centred; below 1x the
// picture shrinks with its shape kept.
TEST(PlacePictureTest, TakesTheLargestWholeScaleThatFitsCentred) {
    const PlaceCase cases[] = {
        {640, 480, {0, 0, 640, 480}},          // the window as it opens
        {1280, 1001, {0, 20, 1280, 960}},      // 1280 x 1024 maximised: 2x
        {3840, 2141, {640, 110, 2560, 1920}},  // 3840 x 2160 maximised: 4x, not the 4.46 that fills the height
        {1279, 2000, {319, 760, 640, 480}},    // one pixel short of 2x in width
        {1920, 1080, {320, 60, 1280, 960}},    // a whole 1920 x 1080 screen: 2x
        {320, 480, {0, 120, 320, 240}},        // narrower than the picture: fits the width
        {640, 240, {160, 0, 320, 240}},        // lower: fits the height
        {0, 0, {0, 0, 0, 0}},                  // minimised
    };
    for (const PlaceCase& c : cases) {
        const PicturePlace place = placePicture(c.clientWidth, c.clientHeight, 640, 480);
        EXPECT_EQ(place.left, c.expected.left) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(place.top, c.expected.top) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(place.width, c.expected.width) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(place.height, c.expected.height) << c.clientWidth << "x" << c.clientHeight;
    }
}

// A memory context standing in for the window: 32-bit pixels it can read.
class Canvas {
public:
    Canvas(int width, int height) : width(width) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        SelectObject(dc, bitmap);
    }
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint32_t at(int x, int y) const {
        GdiFlush();
        return bits[y * width + x] & 0xFFFFFF;
    }
    void set(int x, int y, uint32_t pixel) {
        GdiFlush();
        bits[y * width + x] = pixel;
    }

    HDC dc = nullptr;

private:
    int width;
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
};

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;

// A 2 x 2 picture of four colours, each a block of scale x scale pixels
// once placed at (left, top): repeated, never blended.
void expectBlocks(const Canvas& window, int left, int top, int scale) {
    const uint32_t colours[2][2] = {{RED, GREEN}, {BLUE, WHITE}};
    for (int y = 0; y < 2 * scale; ++y)
        for (int x = 0; x < 2 * scale; ++x)
            ASSERT_EQ(window.at(left + x, top + y), colours[y / scale][x / scale]) << x << "," << y;
}

TEST(CopyPictureTest, RepeatsEachPixelByTheWholeScale) {
    Canvas picture(2, 2);
    picture.set(0, 0, RED);
    picture.set(1, 0, GREEN);
    picture.set(0, 1, BLUE);
    picture.set(1, 1, WHITE);
    for (int scale : {1, 3}) {
        Canvas window(8, 8);
        copyPicture(window.dc, {1, 1, 2 * scale, 2 * scale}, picture.dc, 2, 2);
        expectBlocks(window, 1, 1, scale);
        EXPECT_EQ(window.at(0, 0), 0u);  // outside the place nothing is drawn
    }
}

// gdi's slides present the picture moved down a row at a time: each row moves
// by the scale, and the place above keeps what it showed.
TEST(CopyPictureTest, AMovedPictureStaysInsideItsPlace) {
    Canvas picture(2, 2);
    picture.set(0, 0, RED);
    picture.set(1, 0, GREEN);
    picture.set(0, 1, BLUE);
    picture.set(1, 1, WHITE);
    Canvas window(6, 8);
    copyPicture(window.dc, {0, 0, 6, 6}, picture.dc, 2, 2, 0, 1);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(window.at(x, 2), 0u) << x;                   // above: as it was
        EXPECT_EQ(window.at(x, 3), x < 3 ? RED : GREEN) << x;  // the top row, 3 rows down
        EXPECT_EQ(window.at(x, 6), 0u) << x;                   // below the place: untouched
    }
}

TEST(CopyPixelsTest, RepeatsEachPixelByTheWholeScale) {
    const std::vector<uint32_t> pixels{RED, GREEN, BLUE, WHITE};
    Canvas window(8, 8);
    copyPixels(window.dc, {2, 1, 4, 4}, pixels.data(), 2, 2);
    expectBlocks(window, 2, 1, 2);
}

struct ShownCase {
    uint16_t pixel;
    int percent;
    uint32_t shown;
};

// A 5-6-5 channel widens as a display shows it (its high bits repeated
// below); the fade scales each level, truncating.
TEST(FrameInWindowTest, ShowsA565PixelThroughTheFade) {
    const ShownCase cases[] = {
        {0xF800, 100, 0xFF0000}, {0x07E0, 100, 0x00FF00}, {0x001F, 100, 0x0000FF},
        {0xF81F, 100, 0xFF00FF}, {0x8410, 100, 0x848284}, {0x0000, 100, 0x000000},
        {0xFFFF, 50, 0x7F7F7F},  {0xF800, 2, 0x050000},   {0xFFFF, 0, 0x000000},
    };
    for (const ShownCase& c : cases) {
        FrameInWindow frame;
        frame.setBrightness(c.percent, c.percent, c.percent);
        EXPECT_EQ(frame.shownPixel(c.pixel), c.shown) << std::hex << c.pixel << " at " << std::dec << c.percent;
    }
}

TEST(FrameInWindowTest, ScalesEachChannelByItsOwnPercentage) {
    FrameInWindow frame;
    frame.setBrightness(100, 50, 0);
    EXPECT_EQ(frame.shownPixel(0xFFFF), 0xFF7F00u);
}

}  // namespace
