// quarzo-ddraw's table where the screen cannot be set to 640 x 480 in 16
// bits: a 24-bit desktop of its own, on which the table opens in the window.
#include "graphics/ddraw/DirectDrawSurfaceTable.h"

#include "tests/win32/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint16_t RED_565 = 0xF800;
constexpr uint16_t BLUE_565 = 0x001F;
constexpr uint16_t WHITE_565 = 0xFFFF;

void fill(IDirectDrawSurface7* surface, uint16_t pixel) {
    DDBLTFX effects{};
    effects.dwSize = sizeof effects;
    effects.dwFillColor = pixel;
    surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &effects);
}

// Locked access to one pixel; 0xDEAD when the surface cannot be locked.
uint16_t pixelOf(IDirectDrawSurface7* surface, int x, int y, const uint16_t* write = nullptr) {
    DDSURFACEDESC2 description{};
    description.dwSize = sizeof description;
    if (FAILED(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr))) return 0xDEAD;
    auto* pixel =
        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(description.lpSurface) + y * description.lPitch) + x;
    if (write) *pixel = *write;
    const uint16_t read = *pixel;
    surface->Unlock(nullptr);
    return read;
}

COLORREF windowPixel(int x, int y) {
    HDC dc = GetDC(testWindow());
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(testWindow(), dc);
    return pixel;
}

void resizeClient(int width, int height) {
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(testWindow(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
}

class DirectDrawWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DirectDrawSurfaceTable();
        opened = shared->openDisplay(testWindow(), 640, 480, 16);
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(opened); }
    void TearDown() override {
        table.setGamma(100, 100, 100);
        for (SurfaceHandle handle = 1; handle <= MAX_SURFACES; ++handle) table.releaseSurface(handle);
    }

    IDirectDrawSurface7* back() { return table.backBufferSurface(); }

    static DirectDrawSurfaceTable* shared;
    static bool opened;
    BitmapFolder files;
    DirectDrawSurfaceTable& table = *shared;
};

DirectDrawSurfaceTable* DirectDrawWindowTest::shared = nullptr;
bool DirectDrawWindowTest::opened = false;

// Every surface in 5-6-5, as full screen: the key is the same pixel, and a
// picture's magenta becomes it.
TEST_F(DirectDrawWindowTest, OpensInTheWindowWithTheFullScreensPixels) {
    EXPECT_TRUE(table.inWindow());
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    ASSERT_EQ(back()->GetPixelFormat(&format), DD_OK);
    EXPECT_EQ(format.dwRGBBitCount, 16u);
    EXPECT_EQ(format.dwGBitMask, 0x07E0u);
    EXPECT_EQ(table.colorKeyValue(), 0xF81Fu);
    const SurfaceHandle picture = table.loadBitmap(files.write("key", solidPicture(4, 2, COLOR_KEY)).c_str(), 1);
    ASSERT_NE(picture, 0);
    EXPECT_EQ(pixelOf(table.surfaceOf(picture), 1, 1), 0xF81F);
}

TEST_F(DirectDrawWindowTest, PresentShowsTheFrameInTheWindowAndSwapsFramesAsAFlip) {
    fill(back(), RED_565);
    table.present();
    EXPECT_EQ(windowPixel(5, 5), RGB(255, 0, 0));
    fill(back(), BLUE_565);
    table.present();
    EXPECT_EQ(windowPixel(5, 5), RGB(0, 0, 255));
    EXPECT_EQ(pixelOf(back(), 5, 5), RED_565);  // the back buffer holds the older frame
}

// The fade dims the frame on show at once, as a gamma ramp would, and stays
// for the frames presented after it.
TEST_F(DirectDrawWindowTest, TheFadeDimsTheShownFrame) {
    fill(back(), WHITE_565);
    table.present();
    table.setGamma(50, 50, 50);
    EXPECT_EQ(windowPixel(5, 5), RGB(127, 127, 127));
    fill(back(), WHITE_565);
    table.present();
    EXPECT_EQ(windowPixel(5, 5), RGB(127, 127, 127));
    table.setGamma(100, 100, 100);
    EXPECT_EQ(windowPixel(5, 5), RGB(255, 255, 255));
}

TEST_F(DirectDrawWindowTest, ALargerWindowShowsTheFrameAtTheLargestWholeScaleCentredOnBlack) {
    resizeClient(1300, 980);
    RedrawWindow(testWindow(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ERASENOW);
    fill(back(), BLUE_565);
    pixelOf(back(), 0, 0, &RED_565);
    table.present();
    const COLORREF left[] = {windowPixel(9, 10), windowPixel(10, 10), windowPixel(11, 11), windowPixel(12, 12)};
    resizeClient(640, 480);
    EXPECT_EQ(left[0], RGB(0, 0, 0));  // the margin
    EXPECT_EQ(left[1], RGB(255, 0, 0));
    EXPECT_EQ(left[2], RGB(255, 0, 0));  // the first pixel, twice as wide and high
    EXPECT_EQ(left[3], RGB(0, 0, 255));
}

}  // namespace
