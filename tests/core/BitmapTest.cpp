/*
 * Checks the bitmap reader and writer against each other and against files built byte by byte.
 * BitmapBytes supplies each accepted layout, encodeBitmap supplies the round trip and the size
 * cases, and decodeBitmap must return the exact pixels or refuse. The refusals cover pictures
 * beyond 640 x 480 and a good file with one header field changed or its end cut off.
 */
#include "graphics/soft/Bitmap.h"
#include "tests/support/BitmapBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Swapping red and blue would turn the first entry into the third, so a wrong channel order shows.
const std::vector<ColorRef> SIX = {rgb(255, 0, 0),   rgb(0, 255, 0), rgb(0, 0, 255),
                                   rgb(255, 0, 255), rgb(1, 2, 3),   rgb(250, 251, 252)};

}  // namespace

TEST(Bitmap, ReadsEveryAcceptedLayout) {
    // Both row directions must give the same pixels, so decodeBitmap has to turn one of them over.
    // At 24 bits a row of 3 pixels takes 9 bytes and is padded to 12.
    for (int bits : {8, 24, 32})
        for (bool topDown : {false, true}) {
            BitmapBytes layout;
            layout.bits = bits;
            layout.topDown = topDown;
            const std::vector<uint8_t> bytes = layout.build(SIX);
            Image image;
            ASSERT_TRUE(decodeBitmap(bytes.data(), bytes.size(), image)) << bits << " bits, top-down " << topDown;
            EXPECT_EQ(image.width, 3);
            EXPECT_EQ(image.height, 2);
            EXPECT_EQ(image.pixels, SIX) << bits << " bits, top-down " << topDown;
        }
}

TEST(Bitmap, WritesWhatItReads) {
    Image image(5, 3);  // 5 pixels of 3 bytes need row padding
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = rgb(static_cast<int>(i * 17), 3, 200);
    const std::vector<uint8_t> bytes = encodeBitmap(image);
    // 54 bytes of headers, then 3 rows of 15 bytes, each padded to 16.
    EXPECT_EQ(bytes.size(), 54u + 16u * 3u);
    Image back;
    ASSERT_TRUE(decodeBitmap(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.pixels, image.pixels);
}

// Nothing larger than the screen is a picture of the game, whichever way up its rows run.
TEST(Bitmap, AcceptsPicturesUpToTheScreenSize) {
    struct Case {
        int width, height;
        bool topDown, accepted;
    };
    const Case cases[] = {{640, 480, false, true},
                          {640, 480, true, true},
                          {641, 1, false, false},
                          {1, 481, false, false},
                          {1, 481, true, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = encodeBitmap(Image(c.width, c.height, rgb(9, 8, 7)));
        if (c.topDown) {
            // The height is a signed field at offset 22, and a negative value means the rows run
            // from the top down. With a single colour the pixels need no reordering.
            const int32_t height = -c.height;
            std::memcpy(&bytes[22], &height, 4);
        }
        Image image;
        EXPECT_EQ(decodeBitmap(bytes.data(), bytes.size(), image), c.accepted)
            << c.width << " x " << c.height << (c.topDown ? " top-down" : "");
        if (c.accepted) {
            EXPECT_EQ(image.pixels, std::vector<ColorRef>(size_t(c.width) * c.height, rgb(9, 8, 7)));
        }
    }
}

TEST(Bitmap, RefusesDamagedFiles) {
    const std::vector<uint8_t> good = BitmapBytes{}.build(SIX);
    auto damaged = [&](size_t at, std::vector<uint8_t> patch) {
        std::vector<uint8_t> bytes = good;
        for (size_t i = 0; i < patch.size(); ++i) bytes[at + i] = patch[i];
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 30);
    // Fields are little-endian: {0xFF, 0xFF, 0, 0} is offset 65535, and {0, 0, 0, 0x80} is height
    // -2147483648, which has no positive counterpart in 32 bits, so it cannot simply be negated.
    const Case cases[] = {
        {"not a bitmap", damaged(0, {'X', 'M'})},
        {"pixel data cut short", truncated},
        {"header cut short", headerOnly},
        {"pixel offset past the end", damaged(10, {0xFF, 0xFF, 0, 0})},
        {"pixel offset inside the header", damaged(10, {4, 0, 0, 0})},
        {"absurd width", damaged(18, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"zero height", damaged(22, {0, 0, 0, 0})},
        {"most negative height", damaged(22, {0, 0, 0, 0x80})},
        {"compressed", damaged(30, {1, 0, 0, 0})},
        {"16 bits per pixel", damaged(28, {16, 0})},
        {"info header larger than the file", damaged(14, {0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        Image image;
        EXPECT_FALSE(decodeBitmap(c.bytes.data(), c.bytes.size(), image)) << c.what;
    }
    Image image;
    EXPECT_FALSE(readBitmap("/nonexistent/quarzo.bmp", image));
}
