/*
 * Works out where a picture lands in a window and copies it there, from a device context or from
 * raw pixels. placePictureIn feeds the current client size to placePicture, and both copiers take
 * the resulting place, so it has to be worked out again once the window changes size.
 */
#include "graphics/gdi/PictureInWindow.h"

#include <algorithm>

PicturePlace placePicture(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight) {
    PicturePlace place;
    // Whole division: 640 x 480 in a 1920 x 1080 client gives min(3, 2) = 2, so 1280 x 960 at
    // (320, 60). Zero means the picture must shrink.
    const int scale = std::min(clientWidth / pictureWidth, clientHeight / pictureHeight);
    if (scale >= 1) {
        place.width = pictureWidth * scale;
        place.height = pictureHeight * scale;
    } else if (clientWidth * pictureHeight < clientHeight * pictureWidth) {
        // Width is the tighter side: a 500 x 400 client compares 240000 with 256000 and gets 500 x
        // 375.
        place.width = clientWidth;
        place.height = clientWidth * pictureHeight / pictureWidth;
    } else {
        place.width = clientHeight * pictureWidth / pictureHeight;
        place.height = clientHeight;
    }
    place.left = (clientWidth - place.width) / 2;
    place.top = (clientHeight - place.height) / 2;
    return place;
}

PicturePlace placePictureIn(HWND window, int pictureWidth, int pictureHeight) {
    RECT client{};
    GetClientRect(window, &client);
    return placePicture(client.right, client.bottom, pictureWidth, pictureHeight);
}

void copyPicture(HDC window, const PicturePlace& place, HDC picture, int width, int height, int x, int y) {
    if (x >= width || y >= height || place.width <= 0 || place.height <= 0) return;
    const int left = place.left + x * place.width / width;
    const int top = place.top + y * place.height / height;
    if (place.width == width) {
        BitBlt(window, left, top, width - x, height - y, picture, 0, 0, SRCCOPY);
        return;
    }
    SetStretchBltMode(window, COLORONCOLOR);
    // Sizes are measured back from the place's far edges, so rounding left and top opens no gap
    // there.
    StretchBlt(window, left, top, place.left + place.width - left, place.top + place.height - top, picture, 0, 0,
               width - x, height - y, SRCCOPY);
}

void copyPixels(HDC window, const PicturePlace& place, const uint32_t* pixels, int width, int height) {
    if (place.width <= 0 || place.height <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(window, COLORONCOLOR);
    StretchDIBits(window, place.left, place.top, place.width, place.height, 0, 0, width, height, pixels, &info,
                  DIB_RGB_COLORS, SRCCOPY);
}
