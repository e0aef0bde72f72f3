// Feeds arbitrary bytes to the bitmap reader: each gives a picture of the size its header states,
// within the sides a picture of the game can have, or a refusal that leaves the output alone.
#include "graphics/soft/Bitmap.h"

#include <cstdlib>

namespace {

int32_t headerField(const uint8_t* data, size_t offset) {
    return static_cast<int32_t>(uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 |
                                uint32_t(data[offset + 2]) << 16 | uint32_t(data[offset + 3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Image image(1, 1, 0x123456);
    if (!decodeBitmap(data, size, image)) {
        if (image.width != 1 || image.height != 1 || image.pixels.size() != 1 || image.pixels[0] != 0x123456)
            __builtin_trap();
        return 0;
    }
    const int32_t width = headerField(data, 18);
    const int32_t height = headerField(data, 22);
    if (image.width != width || (image.height != height && image.height != -height)) __builtin_trap();
    if (image.width < 1 || image.height < 1 || image.width > MAX_BITMAP_WIDTH || image.height > MAX_BITMAP_HEIGHT)
        __builtin_trap();
    if (image.pixels.size() != size_t(image.width) * size_t(image.height)) __builtin_trap();
    return 0;
}
