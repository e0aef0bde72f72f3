/*
 * Supplies the surface tests with a shared window, bitmap files on disk and a list of collision
 * cases. Pictures are built in memory as images, with COLOR_KEY for transparent pixels, then
 * written by a BitmapFolder whose returned path a test hands to the table. The window and the case
 * list are function statics, made on first use and kept until the program ends.
 */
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
        // Grows the rectangle by the frame and title bar so that the client area comes out at 640
        // by 480. Left and top turn negative, so the size must be taken as differences.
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
    // The error code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir, ignored);
}

std::string BitmapFolder::write(const std::string& name, const Image& picture) {
    const std::string path = (fs::path(dir) / (name + ".bmp")).string();
    // An empty string tells the caller that the file could not be written.
    return writeBitmap(path, picture) ? path : std::string();
}

std::string BitmapFolder::writeGarbage(const std::string& name) {
    const std::string path = (fs::path(dir) / (name + ".bmp")).string();
    // Twenty bytes that begin with the bitmap signature but are too few for the headers, so
    // checking the first two bytes is not enough to reject the file.
    std::ofstream(path, std::ios::binary) << "BM, but nothing more";
    return path;
}

std::string BitmapFolder::writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (fs::path(dir) / (name + ".bmp")).string();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

Image pictureOf(const std::vector<std::string>& rows, ColorRef ink) {
    // The first row sets the width, so there must be at least one row and none may be shorter than
    // the first.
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
    // The transparent 4 by 4 picture will sit at 2, 2 and cover 2 to 5 both ways, so 12, 12 lies
    // beyond it and 1, 1 before it. The cases expect 1 for the first dot and 0 for the second.
    dotAfter.at(12, 12) = green;
    dotBefore.at(1, 1) = green;
    // Opaque only left of where a narrow first surface enters from above.
    Image leftColumns(16, 16, COLOR_KEY);
    // Columns 0 to 5 are opaque, while the narrow surface placed at 6, -4 covers columns 6 to 9.
    // No opaque pixels really meet, yet the expected answer is 1.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 6; ++x) leftColumns.at(x, y) = green;

    // The last number of each case is the answer collide must give, which is not always what
    // geometry suggests: a 32 by 32 square round an 8 by 8 one at 10, 10 gives 0. The order of the
    // two surfaces matters, so do not swap them.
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
