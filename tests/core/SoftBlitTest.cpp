// The soft table's row blits where a per-pixel loop got them right by
// construction: a picture drawn onto itself, positions far off the screen,
// and the mode that draws nothing.

#include "graphics/soft/SoftSurfaceTable.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace {

// Every pixel of a different colour.
Image gradient(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.at(x, y) = rgb(8 * x, 8 * y, 100);
    return image;
}

class SoftBlit : public testing::Test {
protected:
    void SetUp() override { dir = makeTempDir("quarzo-soft-blit"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    SurfaceHandle load(SoftSurfaceTable& table, const Image& image) {
        const std::string path = dir + "/p" + std::to_string(files++) + ".bmp";
        EXPECT_TRUE(writeBitmap(path, image));
        return table.loadBitmap(path.c_str(), 1);
    }

    std::string dir;
    int files = 0;
};

// As a blitter does: each pixel is read before the copy overwrites it.
TEST_F(SoftBlit, APictureDrawnOntoItselfMovesWhole) {
    const Image original = gradient(12, 10);
    for (const int shift : {1, -1, 3}) {
        SoftSurfaceTable table(Build::gdi);
        const SurfaceHandle h = load(table, original);
        table.drawInto(h, h, shift, shift);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool covered = x - shift >= 0 && x - shift < 12 && y - shift >= 0 && y - shift < 10;
                const ColorRef expected = covered ? original.at(x - shift, y - shift) : original.at(x, y);
                ASSERT_EQ(table.pixelOf(h, x, y), expected) << "shift " << shift << " at " << x << "," << y;
            }
    }
}

TEST_F(SoftBlit, PositionsFarOffTheScreenDrawNothing) {
    for (const Build build : {Build::gdi, Build::ddraw}) {
        SoftSurfaceTable table(build);
        ASSERT_EQ(table.openDisplay(nullptr, 64, 48, 16), 1);
        const SurfaceHandle h = load(table, gradient(20, 20));
        table.makeMask(h);
        const Image before = table.backBufferImage();
        for (const int far : {INT_MIN, INT_MIN + 1, INT_MAX - 5, INT_MAX}) {
            table.drawKeyed(h, far, 0);
            table.drawKeyed(h, 0, far);
            table.drawOpaque(h, far, far);
            table.drawStretched(h, far, 0, 30, 30);
            table.drawKeyedPart(h, far, 10, 5, 5);
            table.presentAt(far, far);
        }
        EXPECT_EQ(table.backBufferImage().pixels, before.pixels) << (build == Build::gdi ? "gdi" : "ddraw");
    }
}

// The board's playback: nothing drawn, on the screen or into a surface, but
// every position recorded and every picture as loaded for the rules.
TEST_F(SoftBlit, DrawingNothingLeavesEverySurfaceAsItWas) {
    for (const Build build : {Build::gdi, Build::ddraw}) {
        SoftSurfaceTable table(build);
        ASSERT_EQ(table.openDisplay(nullptr, 64, 48, 16), 1);
        const SurfaceHandle picture = load(table, gradient(16, 16));
        table.makeMask(picture);
        const SurfaceHandle target = table.duplicateSurface(picture, 1);
        const Image before = table.backBufferImage();
        table.setScreenDrawn(false);
        EXPECT_EQ(table.copySurface(target, table.createSurface(16, 16, 1)), 1);
        table.drawInto(target, table.createSurface(4, 4, 1), 2, 2);
        table.fillSurface(target, 255, 255, 255);
        table.drawKeyed(picture, 5, 6);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) ASSERT_EQ(table.pixelOf(target, x, y), table.pixelOf(picture, x, y));
        EXPECT_EQ(table.recordedX(picture), 5);
        EXPECT_EQ(table.recordedY(picture), 6);
        EXPECT_EQ(table.backBufferImage().pixels, before.pixels);
    }
}

}  // namespace
