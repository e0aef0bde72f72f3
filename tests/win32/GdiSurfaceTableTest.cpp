/*
 * Drives a GdiSurfaceTable on a real window and reads pixels back with GetPixel to check what it
 * did. Each test gets a fresh fixture whose table is already open at 640 by 480 on the one shared
 * window. Pictures are written as bitmap files in a temporary folder and loaded by path, drawing
 * goes to the back buffer, and the last test follows it on into the window. Handles are plain
 * numbers starting at 1, with 0 as the answer when no surface could be made.
 */
#include "graphics/gdi/GdiSurfaceTable.h"

#include "tests/support/BitmapBytes.h"
#include "tests/win32/SurfaceTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF RED = RGB(200, 0, 0);
constexpr COLORREF BLUE = RGB(0, 0, 180);

class GdiSurfaceTableTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a table that did not
    // open.
    void SetUp() override { ASSERT_EQ(table.openDisplay(testWindow(), 640, 480, 0), 1); }

    COLORREF back(int x, int y) { return GetPixel(table.backBufferContext(), x, y); }

    // The back buffer painted one colour by an opaque full-screen draw.
    void paintBackBuffer(COLORREF colour) {
        const SurfaceHandle screen = table.createSurface(640, 480, 1);
        table.fillSurface(screen, GetRValue(colour), GetGValue(colour), GetBValue(colour));
        table.drawOpaque(screen, 0, 0);
        // Gives the handle back, so painting leaves no surface behind and the numbers later
        // surfaces get do not shift.
        table.releaseSurface(screen);
    }

    // A 4 by 2 sprite: left half magenta, right half red, with a mask.
    SurfaceHandle keyedSprite() {
        const SurfaceHandle sprite =
            table.loadBitmap(files.write("sprite", pictureOf({"..##", "..##"}, RED)).c_str(), 1);
        // The first mask for a surface answers 1; tests that call this helper start with the mask
        // in place.
        EXPECT_EQ(table.makeMask(sprite), 1);
        return sprite;
    }

    // Members are destroyed in reverse order, so the table goes before the folder and its files
    // are removed.
    BitmapFolder files;
    GdiSurfaceTable table;
};

TEST_F(GdiSurfaceTableTest, OpenDisplayChecksItsArgumentsAndPaintsTheBackBufferAlmostBlack) {
    GdiSurfaceTable other;
    // A null window, a zero width, and a width or height of 4097 are each refused with 0.
    EXPECT_EQ(other.openDisplay(nullptr, 640, 480, 0), 0);
    EXPECT_EQ(other.openDisplay(testWindow(), 0, 480, 0), 0);
    EXPECT_EQ(other.openDisplay(testWindow(), 4097, 480, 0), 0);
    EXPECT_EQ(other.openDisplay(testWindow(), 640, 4097, 0), 0);

    // The four corners and the centre stand for the whole buffer. Later tests read RGB(4, 0, 0) as
    // the sign that a pixel was not drawn on.
    for (POINT p : {POINT{0, 0}, POINT{639, 0}, POINT{320, 240}, POINT{0, 479}, POINT{639, 479}})
        EXPECT_EQ(back(p.x, p.y), RGB(4, 0, 0)) << p.x << "," << p.y;
}

TEST_F(GdiSurfaceTableTest, HandlesAreLowestFreeFirstAndStopAt2048) {
    for (SurfaceHandle expected = 1; expected <= 5; ++expected) EXPECT_EQ(table.createSurface(2, 2, 1), expected);
    table.releaseSurface(3);
    EXPECT_EQ(table.createSurface(2, 2, 1), 3);
    table.releaseSurface(3);
    table.releaseSurface(3);  // already free: ignored
    // Releasing 3 twice must not upset the order: 3 comes back as usual and 1 to 5 are all in use
    // again, which is why the next loop starts at 6.
    EXPECT_EQ(table.createSurface(2, 2, 1), 3);

    for (int i = 6; i <= MAX_SURFACES; ++i) ASSERT_EQ(table.createSurface(1, 1, 1), i);
    // With every handle in use the answer is 0. Freeing one in the middle then leaves a single
    // gap, and the next surface must land in it.
    EXPECT_EQ(table.createSurface(1, 1, 1), 0);
    table.releaseSurface(1000);
    EXPECT_EQ(table.createSurface(1, 1, 1), 1000);
}

TEST_F(GdiSurfaceTableTest, LoadedBitmapsKeepTheirExactColoursAndMissingOrOversizedOnesFail) {
    const SurfaceHandle sprite = keyedSprite();
    EXPECT_EQ(GetPixel(table.imageContext(sprite), 0, 0), RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(table.imageContext(sprite), 3, 1), RED);
    EXPECT_EQ(table.loadBitmap("no such file.bmp", 1), 0);
    EXPECT_EQ(table.loadBitmap(files.writeGarbage("garbage").c_str(), 1), 0);
    // This picture is 641 wide, one pixel more than the open display.
    EXPECT_EQ(table.loadBitmap(files.write("wide", solidPicture(641, 1, RED)).c_str(), 1), 0);
}

// A picture keeps the colours the project's reader finds in the file,
// whatever the file's form.
TEST_F(GdiSurfaceTableTest, PalettisedAndTopDownBitmapsLoadWithTheReadersColours) {
    BitmapBytes palettised;  // pixels 3 to 5 use entries beyond the palette's three
    palettised.bits = 8;
    palettised.paletteCount = 3;
    BitmapBytes topDown;
    topDown.bits = 32;
    topDown.topDown = true;
    const std::vector<ColorRef> colours = {rgb(200, 0, 0), rgb(0, 200, 0),  rgb(255, 0, 255),
                                           rgb(1, 2, 3),   rgb(16, 32, 48), rgb(200, 200, 200)};
    for (const BitmapBytes& form : {palettised, topDown}) {
        const std::vector<uint8_t> bytes = form.build(colours);
        Image expected;
        // The expected colours come from decoding the same bytes, so the test asks for agreement
        // with that reader and does not itself fix what an index beyond the palette becomes.
        ASSERT_TRUE(decodeBitmap(bytes.data(), bytes.size(), expected));
        const SurfaceHandle loaded = table.loadBitmap(files.writeBytes("form", bytes).c_str(), 1);
        ASSERT_NE(loaded, 0);
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x)
                EXPECT_EQ(GetPixel(table.imageContext(loaded), x, y), expected.at(x, y)) << x << "," << y;
        table.releaseSurface(loaded);
    }
}

TEST_F(GdiSurfaceTableTest, MaskMarksKeyColouredPixelsAndIsMadeOnce) {
    const SurfaceHandle sprite = keyedSprite();
    EXPECT_EQ(GetPixel(table.maskContext(sprite), 0, 0), RGB(255, 255, 255));  // transparent
    EXPECT_EQ(GetPixel(table.maskContext(sprite), 2, 0), RGB(0, 0, 0));        // opaque
    // The helper already made this mask, so a second request answers 0, as does one for handle 0.
    EXPECT_EQ(table.makeMask(sprite), 0);
    EXPECT_EQ(table.makeMask(0), 0);
}

TEST_F(GdiSurfaceTableTest, KeyedDrawingShowsTheBackBufferThroughMagentaAndOpaqueDrawingDoesNot) {
    const SurfaceHandle sprite = keyedSprite();
    paintBackBuffer(BLUE);
    table.drawKeyed(sprite, 10, 10);
    // The sprite covers columns 10 to 13 and rows 10 to 11. Column 10 falls in its magenta half
    // and keeps the blue, column 12 in its red half.
    EXPECT_EQ(back(10, 10), BLUE);
    EXPECT_EQ(back(12, 11), RED);
    EXPECT_EQ(table.recordedX(sprite), 10);

    table.drawOpaque(sprite, 20, 10);
    EXPECT_EQ(back(20, 10), RGB(255, 0, 255));
    EXPECT_EQ(back(23, 11), RED);
}

TEST_F(GdiSurfaceTableTest, KeyedDrawingNeedsAMaskAndOpaqueDrawingRecordsEvenOffScreen) {
    const SurfaceHandle plain = table.loadBitmap(files.write("plain", solidPicture(4, 4, RED)).c_str(), 1);
    // A position set beforehand shows whether drawKeyed records anything: without a mask it must
    // neither draw nor move the surface from 7, 8.
    table.setPosition(plain, 7, 8);
    table.drawKeyed(plain, 30, 30);
    EXPECT_EQ(back(30, 30), RGB(4, 0, 0));
    EXPECT_EQ(table.recordedX(plain), 7);
    EXPECT_EQ(table.recordedY(plain), 8);

    // Column 700 is past the right edge at 639, so nothing can show, yet the position is still
    // recorded.
    table.drawOpaque(plain, 700, 5);
    EXPECT_EQ(table.recordedX(plain), 700);
    EXPECT_EQ(table.recordedY(plain), 5);
}

// Opaque pixels become (back AND tint) OR (sprite AND NOT tint), channel by channel.
TEST_F(GdiSurfaceTableTest, TintMixesTheBackBufferIntoOpaquePixels) {
    const SurfaceHandle sprite = keyedSprite();
    const COLORREF background = RGB(0x81, 0x42, 0x27);
    paintBackBuffer(background);

    // The call returns the tint it replaces, which starts as black. With all bits set the sprite
    // term is zero and the background survives unchanged.
    EXPECT_EQ(table.setKeyedTint(255, 255, 255), RGB(0, 0, 0));
    table.drawKeyed(sprite, 0, 0);
    EXPECT_EQ(back(2, 0), background);

    EXPECT_EQ(table.setKeyedTint(254, 254, 254), RGB(255, 255, 255));
    table.drawKeyed(sprite, 0, 0);
    // Red is (0x81 AND 0xFE) OR (200 AND 1) = 0x80, since 200 is even; green stays 0x42 and blue
    // drops from 0x27 to 0x26.
    EXPECT_EQ(back(2, 0), RGB((0x81 & 0xFE) | (200 & 1), 0x42 & 0xFE, 0x27 & 0xFE));
    EXPECT_EQ(back(0, 0), background);

    // A zero tint removes the background term, so the sprite's own red replaces whatever the
    // earlier draws left.
    table.setKeyedTint(0, 0, 0);
    table.drawKeyed(sprite, 0, 0);
    EXPECT_EQ(back(2, 0), RED);
}

TEST_F(GdiSurfaceTableTest, DrawingIsClippedOnAllFourSides) {
    const SurfaceHandle square = table.loadBitmap(files.write("square", solidPicture(20, 20, RED)).c_str(), 1);
    table.makeMask(square);
    // Columns -5 to 14 and rows 470 to 489 are cut to 0 to 14 and 470 to 479. The recorded
    // position stays the one asked for, not the clipped one.
    table.drawOpaque(square, -5, 470);
    EXPECT_EQ(back(0, 470), RED);
    EXPECT_EQ(back(14, 479), RED);
    EXPECT_EQ(back(15, 479), RGB(4, 0, 0));
    EXPECT_EQ(table.recordedX(square), -5);

    // Here columns 630 to 649 and rows -10 to 9 are cut to 630 to 639 and 0 to 9, which covers the
    // top and right edges.
    table.drawKeyed(square, 630, -10);
    EXPECT_EQ(back(639, 0), RED);
    EXPECT_EQ(back(629, 0), RGB(4, 0, 0));
    EXPECT_EQ(table.recordedY(square), -10);
}

TEST_F(GdiSurfaceTableTest, CuttingLimitsTheRectangleToTheSource) {
    Image strip(160, 8, BLUE);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) strip.at(x, y) = RED;
    const SurfaceHandle source = table.loadBitmap(files.write("strip", strip).c_str(), 1);

    const SurfaceHandle first = table.cutSurface(source, 0, 0, 8, 8, 1);
    EXPECT_EQ(GetPixel(table.imageContext(first), 7, 7), RED);
    // Columns 156 to 159 are all that is left of the 160, so the cut surface is 4 wide: x = 3 is
    // its last column and GetPixel at x = 4 answers CLR_INVALID.
    const SurfaceHandle narrow = table.cutSurface(source, 156, 0, 8, 8, 1);
    ASSERT_NE(narrow, 0);
    EXPECT_EQ(GetPixel(table.imageContext(narrow), 3, 0), BLUE);
    EXPECT_EQ(GetPixel(table.imageContext(narrow), 4, 0), CLR_INVALID);

    EXPECT_EQ(table.cutSurface(source, 0, 0, 0, 8, 1), 0);
    // Starting at column 160 leaves no columns at all, so this fails where 156 gave a narrower
    // surface.
    EXPECT_EQ(table.cutSurface(source, 160, 0, 8, 8, 1), 0);
    EXPECT_EQ(table.cutSurface(0, 0, 0, 8, 8, 1), 0);
}

TEST_F(GdiSurfaceTableTest, CopyingTakesTheCommonTopLeftPartAndDuplicatesKeepMagenta) {
    const SurfaceHandle sprite = keyedSprite();
    const SurfaceHandle copy = table.duplicateSurface(sprite, 1);
    EXPECT_EQ(GetPixel(table.imageContext(copy), 0, 0), RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(table.imageContext(copy), 3, 1), RED);

    const SurfaceHandle large = table.createSurface(10, 10, 1);
    table.fillSurface(large, 0, 0, 180);
    // The destination comes first. Just the 4 by 2 pixels both share are replaced, so column 4
    // keeps its blue.
    EXPECT_EQ(table.copySurface(large, sprite), 1);
    EXPECT_EQ(GetPixel(table.imageContext(large), 3, 1), RED);
    EXPECT_EQ(GetPixel(table.imageContext(large), 4, 1), BLUE);
    EXPECT_EQ(table.copySurface(large, 0), 0);

    table.drawInto(large, sprite, 8, 8);  // the part outside is cut off
    // Pixel 9, 9 is the sprite's 1, 1, which is magenta: drawInto copies the key colour and does
    // not skip it.
    EXPECT_EQ(GetPixel(table.imageContext(large), 9, 9), RGB(255, 0, 255));
}

TEST_F(GdiSurfaceTableTest, StretchingFillsTheRectangleWithoutRecordingAPosition) {
    const SurfaceHandle square = table.loadBitmap(files.write("square", solidPicture(10, 12, RED)).c_str(), 1);
    // The 10 by 12 picture becomes 50 by 6, wider and flatter at once, filling columns 100 to 149
    // and rows 100 to 105.
    table.drawStretched(square, 100, 100, 50, 6);
    EXPECT_EQ(back(100, 100), RED);
    EXPECT_EQ(back(149, 105), RED);
    EXPECT_EQ(back(150, 105), RGB(4, 0, 0));
    EXPECT_EQ(back(149, 106), RGB(4, 0, 0));
    EXPECT_EQ(table.recordedX(square), 0);
}

TEST_F(GdiSurfaceTableTest, CollideReadsPixelsThroughGetPixel) {
    for (const CollideCase& c : collideCases()) {
        const SurfaceHandle a = table.loadBitmap(files.write("a", c.first).c_str(), 1);
        const SurfaceHandle b = table.loadBitmap(files.write("b", c.second).c_str(), 1);
        table.setPosition(a, c.firstX, c.firstY);
        table.setPosition(b, c.secondX, c.secondY);
        EXPECT_EQ(table.collide(a, b), c.expected) << c.name;
        // Both handles are freed in each round, so each case gets 1 and 2 again and those two are
        // empty after the loop.
        table.releaseSurface(a);
        table.releaseSurface(b);
    }
    EXPECT_EQ(table.collide(1, 2), 0);  // empty handles
}

TEST_F(GdiSurfaceTableTest, PresentCopiesTheBackBufferIntoTheWindowUntilReleased) {
    paintBackBuffer(BLUE);
    table.present();
    HDC windowDc = GetDC(testWindow());
    EXPECT_EQ(GetPixel(windowDc, 5, 5), BLUE);

    paintBackBuffer(RED);
    // The picture is shifted down 100 rows, so the rows above keep the blue of the earlier
    // present.
    table.presentAt(0, 100);
    EXPECT_EQ(GetPixel(windowDc, 5, 5), BLUE);
    EXPECT_EQ(GetPixel(windowDc, 5, 105), RED);

    table.releaseAll();
    paintBackBuffer(BLUE);  // nothing is open: does nothing
    table.present();
    // Had the blue paint or the present still worked, this pixel would have turned blue.
    EXPECT_EQ(GetPixel(windowDc, 5, 105), RED);
    ReleaseDC(testWindow(), windowDc);
}

}  // namespace
