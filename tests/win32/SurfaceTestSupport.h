#pragma once

// What the tests of both Windows surface tables share: a window to open the
// display on, bitmap files written from pictures in memory, and the table of
// collision cases that both tables must answer alike.

#include "graphics/SurfaceTable.h"
#include "graphics/soft/Bitmap.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// One plain top-level window of 640 by 480 client pixels for the whole
// program: without a window manager Wine waits two seconds whenever a window
// is shown or destroyed.
HWND testWindow();

// A folder of bitmap files, removed with the object.
class BitmapFolder {
public:
    BitmapFolder();
    ~BitmapFolder();
    BitmapFolder(const BitmapFolder&) = delete;
    BitmapFolder& operator=(const BitmapFolder&) = delete;

    // Writes the picture as a 24-bit bitmap and returns its path.
    std::string write(const std::string& name, const Image& picture);
    // Writes a file that is not a bitmap and returns its path.
    std::string writeGarbage(const std::string& name);
    // Writes these bytes and returns the path.
    std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes);

private:
    std::string dir;
};

// Pictures drawn from rows of characters: '#' opaque in the given colour,
// '.' the colour key.
Image pictureOf(const std::vector<std::string>& rows, ColorRef ink);
Image solidPicture(int width, int height, ColorRef colour);

struct CollideCase {
    const char* name;
    Image first;
    int firstX, firstY;
    Image second;
    int secondX, secondY;
    int expected;
};

const std::vector<CollideCase>& collideCases();
