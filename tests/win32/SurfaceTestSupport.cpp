#include "tests/win32/SurfaceTestSupport.h"

#include "tests/support/TestAssets.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

HWND testWindow() {
    static const HWND window = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "QuarzoSurfaceTest";
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassA(&windowClass);
        RECT outer{0, 0, 640, 480};
        AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
        return CreateWindowExA(0, windowClass.lpszClassName, "surface test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                               windowClass.hInstance, nullptr);
    }();
    return window;
}

BitmapFolder::BitmapFolder() : dir(makeTempDir("quarzo-win32-test")) {}

BitmapFolder::~BitmapFolder() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

std::string BitmapFolder::write(const std::string& name, const Image& picture) {
    const std::string path = (fs::path(dir) / (name + ".bmp")).string();
    return writeBitmap(path, picture) ? path : std::string();
}

std::string BitmapFolder::writeGarbage(const std::string& name) {
    const std::string path = (fs::path(dir) / (name + ".bmp")).string();
    std::ofstream(path, std::ios::binary) << "BM, but nothing more";
    return path;
}

std::string BitmapFolder::writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (fs::path(dir) / (name + ".bmp")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

namespace {

void put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A file and info header for width by height at bits per pixel, then the palette and the rows.
std::vector<uint8_t> bitmapFile(int width, int height, int bits, const std::vector<uint32_t>& palette,
                                const std::vector<uint8_t>& rows) {
    const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
    std::vector<uint8_t> out{'B', 'M'};
    put(out, offset + static_cast<uint32_t>(rows.size()), 4);
    put(out, 0, 4);
    put(out, offset, 4);
    for (uint32_t field : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) put(out, field, 4);
    put(out, 1, 2);
    put(out, static_cast<uint32_t>(bits), 2);
    for (uint32_t field :
         {0u, static_cast<uint32_t>(rows.size()), 2835u, 2835u, static_cast<uint32_t>(palette.size()), 0u})
        put(out, field, 4);
    for (uint32_t entry : palette) put(out, entry, 4);  // blue, green, red, 0
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

}  // namespace

std::vector<uint8_t> palettisedBitmap() {
    // 3 by 2, bottom row first, rows padded to 4 bytes.
    return bitmapFile(3, 2, 8, {0x0000C8u, 0x00C800u, 0xFF00FFu}, {0, 1, 2, 0, 3, 2, 1, 0});
}

std::vector<uint8_t> topDownBitmap() {
    // 2 by 2, height -2: the top row comes first.
    return bitmapFile(2, static_cast<int>(-2), 32, {},
                      {0x10, 0x20, 0x30, 0, 0xFF, 0x00, 0xFF, 0, 0x01, 0x02, 0x03, 0, 0xC8, 0xC8, 0xC8, 0});
}

Image pictureOf(const std::vector<std::string>& rows, ColorRef ink) {
    Image picture(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.at(x, y) = rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? ink : COLOR_KEY;
    return picture;
}

Image solidPicture(int width, int height, ColorRef colour) { return Image(width, height, colour); }

const std::vector<CollideCase>& collideCases() {
    const ColorRef red = rgb(200, 0, 0), green = rgb(0, 200, 0);
    const Image square = solidPicture(8, 8, red);
    Image rightHalfKeyed = square;
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x) rightHalfKeyed.at(x, y) = COLOR_KEY;
    const Image transparent = pictureOf({"....", "....", "....", "...."}, red);
    // One opaque pixel of the second surface, beyond the first's bottom-right
    // corner or before its top-left one.
    Image dotAfter(16, 16, COLOR_KEY), dotBefore(16, 16, COLOR_KEY);
    dotAfter.at(12, 12) = green;
    dotBefore.at(1, 1) = green;
    // Opaque only left of where a narrow first surface enters from above.
    Image leftColumns(16, 16, COLOR_KEY);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 6; ++x) leftColumns.at(x, y) = green;

    static const std::vector<CollideCase> cases = {
        {"opaque squares overlapping", square, 0, 0, solidPicture(8, 8, green), 4, 4, 1},
        {"squares touching along an edge", square, 0, 0, solidPicture(8, 8, green), 8, 0, 0},
        {"overlap only where the first is keyed", rightHalfKeyed, 0, 0, solidPicture(8, 8, green), 4, 0, 0},
        {"first encloses the second, no corner inside", solidPicture(32, 32, red), 0, 0, solidPicture(8, 8, green), 10,
         10, 0},
        {"transparent first inside, second opaque beyond it", transparent, 2, 2, dotAfter, 0, 0, 1},
        {"transparent first inside, second opaque only before it", transparent, 2, 2, dotBefore, 0, 0, 0},
        {"narrow first entering from above counts outside itself as opaque", solidPicture(4, 8, red), 6, -4,
         leftColumns, 0, 0, 1},
    };
    return cases;
}
