/*
 * Exercises a table of DirectDraw surfaces on a real 640 by 480, 16-bit display, and the gamma
 * ramp arithmetic without one. One table is shared by the whole fixture suite, so each test hands
 * its surfaces back at the end. Pictures are written to bitmap files, loaded through the table
 * into numbered handles, drawn or copied, and then checked by locking the surface and reading raw
 * 5-6-5 pixels. Expected values are therefore written in the display's own format, while pictures
 * are described in 8-bit colours.
 */
#include "graphics/ddraw/DirectDrawSurfaceTable.h"

#include "tests/win32/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr ColorRef RED = rgb(248, 0, 0);  // exact in 5-6-5
constexpr uint16_t RED_565 = 0xF800;
constexpr uint16_t BLUE_565 = 0x001F;
constexpr uint16_t GREEN_565 = 0x07E0;
// Full red and full blue joined: 0xF800 | 0x001F.
constexpr uint16_t KEY_565 = 0xF81F;

// Pixel reads and fills of a DirectDraw surface, through a lock.
uint16_t pixelOf(IDirectDrawSurface7* surface, int x, int y) {
    DDSURFACEDESC2 description{};
    // DirectDraw checks the size field, so it must be set before the call.
    description.dwSize = sizeof description;
    // A failed lock yields a value that equals none of the colours above and no column565()
    // result, so comparing against those fails.
    if (FAILED(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr))) return 0xDEAD;
    // lPitch counts bytes and can exceed two bytes times the width, so the row is found in bytes
    // before the pointer becomes one to 16-bit pixels.
    const auto* row = reinterpret_cast<const uint8_t*>(description.lpSurface) + y * description.lPitch;
    const uint16_t pixel = reinterpret_cast<const uint16_t*>(row)[x];
    surface->Unlock(nullptr);
    return pixel;
}

void fill(IDirectDrawSurface7* surface, uint16_t pixel) {
    DDBLTFX effects{};
    effects.dwSize = sizeof effects;
    // The fill takes a raw pixel of the surface's format, not a ColorRef; the null rectangles
    // below cover the whole surface.
    effects.dwFillColor = pixel;
    surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &effects);
}

// Taking the screen costs seconds under Wine, so the suite opens the display
// once; each test starts with an empty table and a blue back buffer.
class DirectDrawSurfaceTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DirectDrawSurfaceTable();
        // Exclusive full screen at 640 x 480 x 16 needs a screen in that mode.
        opened = shared->openDisplay(testWindow(), 640, 480, 16);
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running.
        if (!opened) GTEST_SKIP() << "no 640x480x16 display for DirectDraw (run on Xvfb -screen 0 640x480x16)";
        fill(back(), BLUE_565);
    }
    // Goes through the whole handle range, used or not, so tests need not release what they create
    // and the next one gets handle 1 first. Zero is left out: it is what failed calls return.
    void TearDown() override {
        for (SurfaceHandle handle = 1; handle <= MAX_SURFACES; ++handle) table.releaseSurface(handle);
    }

    IDirectDrawSurface7* back() { return table.backBufferSurface(); }
    uint16_t backPixel(int x, int y) { return pixelOf(back(), x, y); }
    uint16_t pixel(SurfaceHandle handle, int x, int y) { return pixelOf(table.surfaceOf(handle), x, y); }
    // The table can read the file again when surfaces are lost, so the folder is a fixture member
    // and lives as long as the test.
    SurfaceHandle load(const char* name, const Image& picture) {
        return table.loadBitmap(files.write(name, picture).c_str(), 1);
    }

    // 20 by 4: column i holds red i*8, so each column can be told apart.
    SurfaceHandle columns() {
        Image picture(20, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 20; ++x) picture.at(x, y) = rgb(x * 8, 0, 0);
        return load("columns", picture);
    }
    // Red i*8 keeps its top five bits, which is i itself, placed at bit 11: column 5 is red 40, 40
    // / 8 = 5, and 5 << 11 = 0x2800.
    static uint16_t column565(int x) { return static_cast<uint16_t>(x << 11); }

    static DirectDrawSurfaceTable* shared;
    static bool opened;
    BitmapFolder files;
    // Bound as each test object is constructed, which gtest does after SetUpTestSuite has set the
    // pointer.
    DirectDrawSurfaceTable& table = *shared;
};

DirectDrawSurfaceTable* DirectDrawSurfaceTableTest::shared = nullptr;
bool DirectDrawSurfaceTableTest::opened = false;

TEST_F(DirectDrawSurfaceTableTest, KeyIsFullRedPlusFullBlueOfTheDisplayFormat) {
    EXPECT_EQ(table.colorKeyValue(), 0xF81Fu);
    const SurfaceHandle sprite = load("sprite", pictureOf({"..##"}, RED));
    EXPECT_EQ(pixel(sprite, 0, 0), KEY_565);
    EXPECT_EQ(pixel(sprite, 3, 0), RED_565);

    const SurfaceHandle copy = table.duplicateSurface(sprite, 1);
    EXPECT_EQ(pixel(copy, 1, 0), KEY_565);
    EXPECT_EQ(pixel(copy, 2, 0), RED_565);
    EXPECT_EQ(table.loadBitmap(files.writeGarbage("garbage").c_str(), 1), 0);
    EXPECT_EQ(table.loadBitmap("no such file.bmp", 1), 0);
    // One pixel wider than the 640-pixel display, so it is refused with 0 like the unreadable
    // files.
    EXPECT_EQ(table.loadBitmap(files.write("wide", solidPicture(641, 1, RED)).c_str(), 1), 0);
}

// The table writes a picture's pixels itself; they must be those GDI gives
// when it copies the bitmap onto a surface: every level of each channel.
TEST_F(DirectDrawSurfaceTableTest, LoadedPixelsAreThoseGdiCopies) {
    Image picture(256, 4);
    for (int x = 0; x < 256; ++x) {
        picture.at(x, 0) = rgb(x, 0, 0);
        picture.at(x, 1) = rgb(0, x, 0);
        picture.at(x, 2) = rgb(0, 0, x);
        picture.at(x, 3) = rgb(x, 255 - x, x / 2);
    }
    // Puts the exact key colour among the levels; this pixel would otherwise be pure green.
    picture.at(0, 3) = COLOR_KEY;
    const std::string path = files.write("levels", picture);
    const SurfaceHandle loaded = table.loadBitmap(path.c_str(), 1);
    ASSERT_NE(loaded, 0);

    const SurfaceHandle copied = table.createSurface(256, 4, 1);
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    HDC surfaceDc = nullptr;
    ASSERT_TRUE(bitmap && SUCCEEDED(table.surfaceOf(copied)->GetDC(&surfaceDc)));
    HDC bitmapDc = CreateCompatibleDC(surfaceDc);
    SelectObject(bitmapDc, bitmap);
    BitBlt(surfaceDc, 0, 0, 256, 4, bitmapDc, 0, 0, SRCCOPY);
    DeleteDC(bitmapDc);
    // The surface stays locked while its device context is out, so it goes back before pixel()
    // locks the surface. The bitmap's own context is deleted first because GDI will not delete a
    // bitmap still selected into one.
    table.surfaceOf(copied)->ReleaseDC(surfaceDc);
    DeleteObject(bitmap);

    // Pins one pixel to a known value, as the loop only shows that both ways agree.
    EXPECT_EQ(pixel(loaded, 0, 3), KEY_565);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_EQ(pixel(loaded, x, y), pixel(copied, x, y)) << x << "," << y;
}

TEST_F(DirectDrawSurfaceTableTest, HandlesAreLowestFreeFirst) {
    for (SurfaceHandle expected = 1; expected <= 4; ++expected) EXPECT_EQ(table.createSurface(4, 4, 1), expected);
    table.releaseSurface(2);
    // A second release of the same handle changes nothing: 2 is still handed out next, ahead of 5.
    table.releaseSurface(2);
    EXPECT_EQ(table.createSurface(4, 4, 0), 2);
    EXPECT_EQ(table.cutSurface(0, 0, 0, 4, 4, 1), 0);
    EXPECT_EQ(table.duplicateSurface(9, 1), 0);
}

TEST_F(DirectDrawSurfaceTableTest, KeyedDrawingSkipsTheKeyAndClipsOnlyHorizontally) {
    const SurfaceHandle sprite = load("sprite", pictureOf({"..##", "..##"}, RED));
    table.drawKeyed(sprite, 10, 10);
    EXPECT_EQ(backPixel(10, 10), BLUE_565);
    EXPECT_EQ(backPixel(12, 11), RED_565);

    const SurfaceHandle strip = columns();
    table.drawKeyed(strip, -5, 100);
    // Five columns fall off the left edge, so column 5 lands at x 0 and column 19 at x 14. The
    // recorded x is then 0, not -5.
    EXPECT_EQ(backPixel(0, 100), column565(5));
    EXPECT_EQ(backPixel(14, 103), column565(19));
    EXPECT_EQ(backPixel(15, 100), BLUE_565);
    EXPECT_EQ(table.recordedX(strip), 0);

    table.drawKeyed(strip, 630, 200);
    EXPECT_EQ(backPixel(630, 200), column565(0));
    // Ten of the twenty columns fit, 0 to 9; clipping on the right leaves the recorded x at 630.
    EXPECT_EQ(backPixel(639, 200), column565(9));
    EXPECT_EQ(table.recordedX(strip), 630);

    table.drawKeyed(strip, 300, 477);  // would cross row 480: refused
    table.drawKeyed(strip, 300, -1);   // would cross row 0: refused
    EXPECT_EQ(backPixel(300, 477), BLUE_565);
    EXPECT_EQ(backPixel(300, 0), BLUE_565);
    // A refused draw still records its position.
    EXPECT_EQ(table.recordedY(strip), -1);
}

TEST_F(DirectDrawSurfaceTableTest, KeyedPartDrawsTheTopLeftPart) {
    const SurfaceHandle strip = columns();
    table.drawKeyedPart(strip, 50, 50, 6, 2);
    EXPECT_EQ(backPixel(55, 51), column565(5));
    EXPECT_EQ(backPixel(56, 51), BLUE_565);
    EXPECT_EQ(backPixel(55, 52), BLUE_565);

    table.drawKeyedPart(strip, 636, 60, 8, 2);  // the right-edge test uses the given width
    // 636 + 8 passes 640, so four columns remain and x 639 shows column 3.
    EXPECT_EQ(backPixel(639, 60), column565(3));
}

TEST_F(DirectDrawSurfaceTableTest, CopyScalesAndDrawIntoRefusesWhatLeavesTheDestination) {
    Image quarters(100, 100, RED);
    for (int y = 50; y < 100; ++y)
        for (int x = 0; x < 100; ++x) quarters.at(x, y) = rgb(0, 0, 248);
    const SurfaceHandle small = load("quarters", quarters);
    const SurfaceHandle large = table.createSurface(200, 200, 1);
    EXPECT_EQ(table.copySurface(large, small), 1);
    // Doubling the height moves the colour border from row 50 to row 100, so row 90 is red and row
    // 110 blue.
    EXPECT_EQ(pixel(large, 199, 90), RED_565);
    EXPECT_EQ(pixel(large, 0, 110), BLUE_565);
    EXPECT_EQ(table.copySurface(large, 77), 0);

    const SurfaceHandle green = table.createSurface(10, 10, 1);
    fill(table.surfaceOf(green), GREEN_565);
    table.drawInto(large, green, 195, 0);  // leaves the destination: nothing copied
    EXPECT_EQ(pixel(large, 196, 1), RED_565);
    // 190 + 10 = 200 just fits, whereas 195 + 10 = 205 did not.
    table.drawInto(large, green, 190, 0);
    EXPECT_EQ(pixel(large, 199, 9), GREEN_565);
}

TEST_F(DirectDrawSurfaceTableTest, FillAndCutCopyEveryPixelIncludingTheKey) {
    const SurfaceHandle surface = table.createSurface(16, 8, 1);
    table.fillSurface(surface, 255 + 256, 0, 255);  // components modulo 256: the key
    EXPECT_EQ(pixel(surface, 15, 7), KEY_565);
    const SurfaceHandle tile = table.cutSurface(columns(), 8, 0, 8, 4, 1);
    EXPECT_EQ(pixel(tile, 0, 0), column565(8));
    EXPECT_EQ(pixel(tile, 7, 3), column565(15));
}

TEST_F(DirectDrawSurfaceTableTest, CollideReadsLockedSixteenBitPixels) {
    // Positions are set directly, without drawing; both handles are released before the next case.
    for (const CollideCase& c : collideCases()) {
        const SurfaceHandle a = load("a", c.first);
        const SurfaceHandle b = load("b", c.second);
        table.setPosition(a, c.firstX, c.firstY);
        table.setPosition(b, c.secondX, c.secondY);
        EXPECT_EQ(table.collide(a, b), c.expected) << c.name;
        table.releaseSurface(a);
        table.releaseSurface(b);
    }
}

TEST_F(DirectDrawSurfaceTableTest, PresentFlipsAndTintIsOnlyRemembered) {
    fill(back(), GREEN_565);
    table.present();
    // Needs the front buffer untouched since opening, so no test that presents may run before this
    // one.
    EXPECT_EQ(backPixel(0, 0), 0);  // the front buffer, cleared to black at opening
    fill(back(), RED_565);
    table.present();
    // The first green fill returns after the second flip: the two buffers trade places and nothing
    // is copied.
    EXPECT_EQ(backPixel(0, 0), GREEN_565);

    EXPECT_EQ(table.setKeyedTint(10, 20, 30), rgb(0, 0, 0));
    const SurfaceHandle sprite = load("sprite", pictureOf({"##"}, RED));
    table.drawKeyed(sprite, 0, 0);
    EXPECT_EQ(backPixel(0, 0), RED_565);
    // Each call returns the previous tint; this one also puts the shared table back to no tint.
    EXPECT_EQ(table.setKeyedTint(0, 0, 0), rgb(10, 20, 30));
}

// Wine's display reports an all-zero ramp: no gamma support, and fades leave the screen alone.
TEST_F(DirectDrawSurfaceTableTest, ADisplayWithAZeroRampHasNoGamma) {
    if (table.hasGamma()) GTEST_SKIP() << "this display has a gamma ramp";
    fill(back(), GREEN_565);
    table.setGamma(0, 0, 0);
    EXPECT_EQ(backPixel(0, 0), GREEN_565);
}

// Leaving exclusive full screen loses the surfaces: Windows on Alt+Tab, Wine
// when the window is told its program is no longer active. The restore
// loads each picture again from its file, also a cut whose sheet is gone.
TEST_F(DirectDrawSurfaceTableTest, RestoresLostSurfacesFromTheirFiles) {
    const SurfaceHandle sheet = columns();
    const SurfaceHandle cut = table.cutSurface(sheet, 4, 1, 8, 2, 1);
    table.releaseSurface(sheet);
    // Paints over the cut so that its columns can reappear only by being read from the file again.
    fill(table.surfaceOf(cut), GREEN_565);

    SendMessageA(testWindow(), WM_ACTIVATEAPP, FALSE, 0);
    table.drawKeyed(cut, 0, 0);
    table.present();
    // Asked while still deactivated; the window is then activated again before any skip, so later
    // tests find it active.
    const bool lost = table.surfacesLost();
    SendMessageA(testWindow(), WM_ACTIVATEAPP, TRUE, 0);
    if (!lost) GTEST_SKIP() << "this DirectDraw keeps its surfaces when the program is deactivated";

    ASSERT_EQ(table.restoreSurfaces(), 1);
    EXPECT_FALSE(table.surfacesLost());
    // The cut began at column 4 of the sheet, so its pixel x holds column 4 + x.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(cut, x, 1), column565(4 + x)) << x;
    table.drawKeyed(cut, 10, 10);
    EXPECT_EQ(backPixel(11, 10), column565(5));
    EXPECT_FALSE(table.surfacesLost());
}

// Percentages scale each channel on its own. The ramp i * 257 runs from 0 to 65535, so half of
// entry 1 is 128.5, cut to 128. The product 65535 * 98 does not fit in 16 bits, so it needs a
// wider type before the division.
TEST(GammaRamp, EntriesAreScaledPerChannelAndTruncated) {
    DDGAMMARAMP saved{};
    for (int i = 0; i < 256; ++i) saved.red[i] = saved.green[i] = saved.blue[i] = static_cast<WORD>(i * 257);
    const DDGAMMARAMP half = scaleGammaRamp(saved, 50, 98, 0);
    EXPECT_EQ(half.red[255], 32767);
    EXPECT_EQ(half.red[1], 128);
    EXPECT_EQ(half.green[255], 64224);  // 65535 * 98 / 100 = 64224.3
    EXPECT_EQ(half.green[3], 755);      // 771 * 98 / 100 = 755.58
    EXPECT_EQ(half.blue[255], 0);

    const DDGAMMARAMP same = scaleGammaRamp(saved, 100, 100, 100);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(same.red[i], saved.red[i]);
    EXPECT_TRUE(isUsableGammaRamp(saved));
    EXPECT_FALSE(isUsableGammaRamp(DDGAMMARAMP{}));
}

}  // namespace
