#pragma once

// Where the game's picture lies in a window that may be any size: scaled by
// the largest whole factor that fits, centred, the rest of the client area
// left black; a client area smaller than the picture shows it shrunk to fit,
// its shape kept. Pixels are repeated, never blended. Only this last copy
// scales: the game's surfaces stay their own size.

#include <windows.h>

#include <cstdint>

struct PicturePlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

PicturePlace placePicture(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight);
// The place in the window's client area as it is now.
PicturePlace placePictureIn(HWND window, int pictureWidth, int pictureHeight);

// Copies a picture of width x height held in a device context to its place,
// moved by (x, y) of its own pixels; what that leaves of the place keeps what
// it showed (the gdi program's slides).
void copyPicture(HDC window, const PicturePlace& place, HDC picture, int width, int height, int x = 0, int y = 0);
// Copies a picture of width x height 32-bit pixels, top row first, to its place.
void copyPixels(HDC window, const PicturePlace& place, const uint32_t* pixels, int width, int height);
