/*
 * Draws small generated pictures through a software surface table and reads single pixels back,
 * mostly by running the same steps under `Build::gdi` and `Build::ddraw` and expecting the results
 * to differ where the two builds do. The `Table` helper opens a 640 x 480 display, writes each
 * picture to a temporary folder as a bitmap and loads it, so file reading and mask making are part
 * of what is tested. Surface handles start at 1, and 0 reports a refusal.
 */
#include "graphics/soft/SoftSurfaceTable.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Channels are either 0 or 255 because these constants are compared exactly under ddraw too, where
// in-between values can change when stored as 5-6-5.
constexpr ColorRef RED = rgb(255, 0, 0);
constexpr ColorRef GREEN = rgb(0, 255, 0);
constexpr ColorRef BLUE = rgb(0, 0, 255);

// A table with a 640 x 480 display and a way to load pictures drawn in the test.
class Table {
public:
    // A constructor cannot use ASSERT_EQ, which returns from the function, so a display that fails
    // to open is reported and the test runs on.
    explicit Table(Build build) : table(build), dir(makeTempDir("quarzo-soft")) {
        EXPECT_EQ(table.openDisplay(nullptr, 640, 480, 16), 1);
    }
    ~Table() { std::filesystem::remove_all(dir); }

    // The mask is what lets `drawKeyed` draw the surface; pass false to test a surface without
    // one. The counter gives each picture its own file: p0.bmp, p1.bmp and so on.
    SurfaceHandle load(const Image& image, bool masked = true) {
        const std::string path = dir + "/p" + std::to_string(files++) + ".bmp";
        EXPECT_TRUE(writeBitmap(path, image));
        const SurfaceHandle h = table.loadBitmap(path.c_str(), 1);
        if (masked) table.makeMask(h);
        return h;
    }
    // A w x h picture of one colour with a one-pixel magenta frame.
    SurfaceHandle framed(int w, int h, ColorRef colour) {
        Image image(w, h, colour);
        // A 4 x 4 picture keeps its colour only at (1, 1) to (2, 2), and a 3 x 3 one only at (1,
        // 1). With a side of 2 or less nothing but key colour is left.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) image.at(x, y) = COLOR_KEY;
        return load(image);
    }

    SoftSurfaceTable table;
    std::string dir;
    int files = 0;
};

}  // namespace

TEST(SoftSurfaceTable, HandsOutTheLowestFreeHandle) {
    SoftSurfaceTable table(Build::gdi);
    // ASSERT stops at the first wrong handle instead of reporting every later one as well.
    for (SurfaceHandle expected = 1; expected <= MAX_SURFACES; ++expected)
        ASSERT_EQ(table.createSurface(2, 2, 1), expected);
    EXPECT_EQ(table.createSurface(2, 2, 1), 0) << "the 2049th surface";
    table.releaseSurface(3);
    table.releaseSurface(3);  // an empty handle is ignored
    // The table is full except for handle 3, so a second success here can only reuse that slot.
    EXPECT_EQ(table.createSurface(2, 2, 1), 3);
    table.releaseAll();
    EXPECT_EQ(table.surfaceCount(), 0);
    EXPECT_EQ(table.createSurface(2, 2, 1), 1);
}

// Each refused call returns 0, and the count at the end shows that none of them left a half-made
// surface behind.
TEST(SoftSurfaceTable, RefusesEmptyAndAbsurdSizes) {
    SoftSurfaceTable table(Build::gdi);
    EXPECT_EQ(table.openDisplay(nullptr, 4097, 480, 16), 0);
    EXPECT_EQ(table.openDisplay(nullptr, 0, 480, 16), 0);
    EXPECT_EQ(table.createSurface(0, 5, 1), 0);
    EXPECT_EQ(table.createSurface(5, -1, 1), 0);
    EXPECT_EQ(table.loadBitmap("/nonexistent.bmp", 1), 0);
    EXPECT_EQ(table.surfaceCount(), 0);
}

// The gdi buffer starts as a very dark red, not black; opposite corners are read to show that the
// fill covers the whole buffer.
TEST(SoftSurfaceTable, OpensWithTheBuildsBackBuffer) {
    Table gdi(Build::gdi), ddraw(Build::ddraw);
    EXPECT_EQ(gdi.table.backBufferPixel(0, 0), rgb(4, 0, 0));
    EXPECT_EQ(gdi.table.backBufferPixel(639, 479), rgb(4, 0, 0));
    EXPECT_EQ(ddraw.table.backBufferPixel(0, 0), rgb(0, 0, 0));
}

TEST(SoftSurfaceTable, KeyedDrawingSkipsMagentaAndOpaqueDrawingCopiesIt) {
    Table t(Build::gdi);
    const SurfaceHandle sprite = t.framed(4, 4, RED);
    t.table.fillBackBuffer(0, 0, 255);
    t.table.drawKeyed(sprite, 10, 10);
    EXPECT_EQ(t.table.backBufferPixel(10, 10), BLUE);
    EXPECT_EQ(t.table.backBufferPixel(11, 11), RED);
    t.table.drawOpaque(sprite, 20, 20);
    EXPECT_EQ(t.table.backBufferPixel(20, 20), COLOR_KEY);

    const SurfaceHandle unmasked = t.load(Image(4, 4, GREEN), false);
    // A position unlike the draw's coordinates, so that a draw which wrongly recorded itself would
    // show up as 30 instead of 1.
    t.table.setPosition(unmasked, 1, 2);
    t.table.drawKeyed(unmasked, 30, 30);
    EXPECT_EQ(t.table.backBufferPixel(31, 31), BLUE) << "no mask, no keyed draw";
    EXPECT_EQ(t.table.recordedX(unmasked), 1) << "and no position recorded";
    t.table.drawOpaque(unmasked, 700, 10);
    EXPECT_EQ(t.table.recordedX(unmasked), 700) << "an opaque draw records even when off screen";
}

// Each tint bit picks the source of the same bit in the result: 1 keeps the back buffer, 0 takes
// the sprite. For tint 254 (0xFE) the red channel is (0x55 & 0xFE) | (0xAA & 0x01) = 0x54, and
// green is 0xF0 | 0x01 = 0xF1.
TEST(SoftSurfaceTable, GdiTintMixesBackBufferAndSpriteBitByBit) {
    Table t(Build::gdi);
    // Each channel is the bitwise complement of the one in `back`, so every bit of the result
    // tells which side it came from.
    const SurfaceHandle sprite = t.framed(3, 3, rgb(0xAA, 0x0F, 0xF0));
    struct Case {
        int grey;
        ColorRef expected;
    };
    const ColorRef back = rgb(0x55, 0xF0, 0x0F);
    for (const Case& c : {Case{0, rgb(0xAA, 0x0F, 0xF0)}, Case{255, back}, Case{254, rgb(0x54, 0xF1, 0x0E)}}) {
        t.table.fillBackBuffer(0x55, 0xF0, 0x0F);
        // The setter returns the tint it replaces, which is put back after the draw so that no
        // case depends on the one before.
        const ColorRef previous = t.table.setKeyedTint(c.grey, c.grey, c.grey);
        t.table.drawKeyed(sprite, 0, 0);
        t.table.setKeyedTint(redOf(previous), greenOf(previous), blueOf(previous));
        EXPECT_EQ(t.table.backBufferPixel(1, 1), c.expected) << "tint " << c.grey;
        EXPECT_EQ(t.table.backBufferPixel(0, 0), back) << "transparent pixels stay";
    }
}

// Both builds cut a sprite at the left and right edges. At the top and bottom gdi still cuts,
// while ddraw drops the whole draw, including the rows that would fit.
TEST(SoftSurfaceTable, ClipsAsEachBuildDoes) {
    Table gdi(Build::gdi), ddraw(Build::ddraw);
    for (Table* t : {&gdi, &ddraw}) {
        Image striped(10, 4, RED);
        for (int y = 0; y < 4; ++y) striped.at(5, y) = GREEN;
        const SurfaceHandle h = t->load(striped);
        t->table.fillBackBuffer(0, 0, 0);
        t->table.drawKeyed(h, -5, 100);  // sixth column lands at x = 0
        EXPECT_EQ(t->table.backBufferPixel(0, 100), GREEN);
        // Under ddraw the recorded position is the clipped one; gdi keeps the coordinate it was
        // given.
        EXPECT_EQ(t->table.recordedX(h), t == &ddraw ? 0 : -5);
        t->table.drawKeyed(h, 635, 200);  // only the first five columns show
        EXPECT_EQ(t->table.backBufferPixel(639, 200), RED);
        // The sprite is 4 rows high, so it would cover rows 477 to 480, one past the last row,
        // 479.
        t->table.drawKeyed(h, 100, 477);  // would cross the bottom edge
        EXPECT_EQ(t->table.backBufferPixel(100, 477), t == &ddraw ? rgb(0, 0, 0) : RED);
        t->table.drawKeyed(h, 300, -1);  // would cross the top edge
        EXPECT_EQ(t->table.backBufferPixel(300, 0), t == &ddraw ? rgb(0, 0, 0) : RED);
    }
}

TEST(SoftSurfaceTable, DdrawUsesFiveSixFivePixelsAndKey) {
    Table t(Build::ddraw);
    Image image(2, 1, COLOR_KEY);
    // 250 >> 3 is 31, 3 >> 2 is 0 and 252 >> 3 is 31, the same three values that (255, 0, 255)
    // gives.
    image.at(1, 0) = rgb(250, 3, 252);  // the same 5-6-5 value as magenta
    const SurfaceHandle h = t.load(image);
    t.table.fillBackBuffer(0, 255, 0);
    t.table.drawKeyed(h, 0, 0);
    EXPECT_EQ(t.table.backBufferPixel(1, 0), GREEN) << "near-magenta is the key in 5-6-5";
    const SurfaceHandle colour = t.load(Image(1, 1, rgb(0x13, 0x57, 0x9B)));
    // Blue 0x9B is stored as 155 >> 3 = 19 and read back as 0x9C = 156, not 19 * 8 = 152: the lost
    // low bits are not simply left at zero.
    EXPECT_EQ(t.table.pixelOf(colour, 0, 0), rgb(0x10, 0x55, 0x9C));
}

TEST(SoftSurfaceTable, CutsAndCopiesAsEachBuildDoes) {
    Table gdi(Build::gdi), ddraw(Build::ddraw);
    for (Table* t : {&gdi, &ddraw}) {
        Image strip(16, 8, RED);
        strip.at(8, 0) = GREEN;
        const SurfaceHandle sheet = t->load(strip, false);
        const SurfaceHandle tile = t->table.cutSurface(sheet, 8, 0, 8, 8, 1);
        EXPECT_EQ(t->table.pixelOf(tile, 0, 0), GREEN);
        // Only 4 of the 8 requested columns exist from x = 12 on. The gdi build trims the new
        // surface to them; ddraw keeps the full width but copies nothing, so even the first pixel
        // is black.
        const SurfaceHandle past = t->table.cutSurface(sheet, 12, 0, 8, 8, 1);
        EXPECT_EQ(t->table.widthOf(past), t == &gdi ? 4 : 8);
        EXPECT_EQ(t->table.pixelOf(past, 0, 0), t == &gdi ? RED : rgb(0, 0, 0));

        const SurfaceHandle big = t->table.createSurface(32, 16, 1);
        // The target is twice the sheet's size each way. An unscaled copy covers only 16 x 8
        // pixels and leaves the far corner blue.
        t->table.fillSurface(big, 0, 0, 255);
        t->table.copySurface(big, sheet);
        EXPECT_EQ(t->table.pixelOf(big, 31, 15), t == &gdi ? BLUE : RED) << "ddraw scales";
        EXPECT_EQ(t->table.copySurface(big, 999), 0);
    }
}

TEST(SoftSurfaceTable, DdrawRefusesDrawIntoOutsideTheDestination) {
    Table gdi(Build::gdi), ddraw(Build::ddraw);
    for (Table* t : {&gdi, &ddraw}) {
        const SurfaceHandle dest = t->table.createSurface(10, 10, 1);
        const SurfaceHandle block = t->load(Image(4, 4, RED), false);
        // The block would cover columns 8 to 11 of a surface 10 wide; gdi draws the two that fit,
        // ddraw none.
        t->table.drawInto(dest, block, 8, 0);
        EXPECT_EQ(t->table.pixelOf(dest, 9, 0), t == &gdi ? RED : rgb(0, 0, 0));
    }
}

TEST(SoftSurfaceTable, PresentShowsTheFrameAsEachBuildDoes) {
    Table gdi(Build::gdi), ddraw(Build::ddraw);
    gdi.table.fillBackBuffer(255, 0, 0);
    gdi.table.present();
    EXPECT_EQ(gdi.table.screenImage().at(5, 5), RED);
    EXPECT_EQ(gdi.table.backBufferPixel(5, 5), RED) << "gdi keeps the back buffer";
    gdi.table.fillBackBuffer(0, 255, 0);
    // The frame lands 100 rows down, so the rows above still show the red one presented before.
    gdi.table.presentAt(0, 100);
    EXPECT_EQ(gdi.table.screenImage().at(5, 5), RED);
    EXPECT_EQ(gdi.table.screenImage().at(5, 105), GREEN);

    ddraw.table.fillBackBuffer(255, 0, 0);
    ddraw.table.present();
    EXPECT_EQ(ddraw.table.backBufferPixel(5, 5), rgb(0, 0, 0)) << "the flip leaves the older frame";
    // Gamma is a percentage applied to what the screen shows: 255 * 50 / 100 gives 127. The stored
    // frame is untouched, since 100 brings back the full red.
    ddraw.table.setGamma(50, 50, 50);
    EXPECT_EQ(ddraw.table.screenImage().at(5, 5), rgb(127, 0, 0));
    ddraw.table.setGamma(100, 100, 100);
    EXPECT_EQ(ddraw.table.screenImage().at(5, 5), RED);
}

// The test looks for a corner of A inside B and then for opaque pixels in the region from that
// corner, so swapping the arguments can change the answer.
TEST(SoftSurfaceTable, CollidesByTheFirstCornerInside) {
    Table t(Build::gdi);
    // The table's `collide` takes only handles and works from recorded positions, so both must be
    // set first.
    auto collide = [&](SurfaceHandle a, int xa, int ya, SurfaceHandle b, int xb, int yb) {
        t.table.setPosition(a, xa, ya);
        t.table.setPosition(b, xb, yb);
        return t.table.collide(a, b);
    };
    const SurfaceHandle solid = t.load(Image(10, 10, RED), false);
    const SurfaceHandle other = t.load(Image(10, 10, GREEN), false);
    const SurfaceHandle big = t.load(Image(40, 40, BLUE), false);
    const SurfaceHandle hollow = t.framed(10, 10, RED);  // opaque only inside the frame
    const SurfaceHandle clear = t.load(Image(4, 4, COLOR_KEY), false);
    const SurfaceHandle keyedRow = [&] {
        Image image(10, 10, GREEN);
        for (int x = 0; x < 10; ++x) image.at(x, 0) = COLOR_KEY;
        return t.load(image, false);
    }();

    EXPECT_EQ(collide(solid, 0, 0, other, 5, 5), 1) << "bottom-right corner inside";
    EXPECT_EQ(collide(solid, 10, 0, other, 0, 0), 0) << "touching edges";
    EXPECT_EQ(collide(solid, 0, 0, other, 10, 10), 0) << "touching corners";
    EXPECT_EQ(collide(big, 0, 0, solid, 10, 10), 0) << "no corner of A inside B";
    // A covers rows 1 to 10 and meets B only in row 10, B's keyed top row. Neither surface has a
    // mask, so the key colour itself decides.
    EXPECT_EQ(collide(solid, 0, 1, keyedRow, 0, 10), 0) << "overlap only on key colour";
    EXPECT_EQ(collide(solid, 0, 1, other, 0, 10), 1);
    EXPECT_EQ(collide(clear, 20, 20, big, 0, 0), 1) << "beside A, B's opaque pixels count";
    // A covers 3 to 6 each way and B is red from 1 to 8, so a pixel such as (8, 8) lies beyond A
    // and counts. With A at (6, 6) it covers 6 to 9, all that is left of B.
    EXPECT_EQ(collide(clear, 3, 3, hollow, 0, 0), 1) << "region reaches B's opaque inside";
    EXPECT_EQ(collide(clear, 0, 0, hollow, 0, 0), 1);
    EXPECT_EQ(collide(clear, 6, 6, hollow, 0, 0), 0) << "a transparent A covers the whole region";
    EXPECT_EQ(t.table.collide(solid, 999), 0);
}
