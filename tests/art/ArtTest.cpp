/*
 * Checks the drawn pictures against a table of names, sizes and key-colour rules, and against what
 * the game needs of them: separate stone frames, readable glyphs, and dark or transparent places
 * under text. The tests look at one set of pictures, drawn on first use and shared in memory,
 * mainly by counting key pixels in rectangles. The last test draws two further sets, writes them
 * to temporary directories, compares the files byte for byte and loads one set back. A change to a
 * picture's name, size or use of the key has to be matched in the table.
 */
#include "graphics/soft/Bitmap.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "tools/assetgen/Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

// opaque: the gdi program draws it without a key, so no magenta at all.
// keyed: drawn with the key; magenta all round the ink.
// frame: drawn keyed, may or may not use the key.
enum class Rule { opaque, keyed, frame };

// One row of the table. The name is looked up among the drawn pictures, and with ".bmp" added it
// is also the file name the last test reads.
struct Expected {
    const char* name;
    int width;
    int height;
    // Rule::frame gets no check in the key test below, neither for the presence of the key nor for
    // its absence; border_left has its own test for the part that must be clear.
    Rule rule;
};

// Rows are found by name, so their order does not matter, but their number does: the first test
// compares it with the number of pictures drawn.
const Expected EXPECTED[] = {
    {"player_left", 48, 32, Rule::keyed},
    {"player_right", 48, 32, Rule::keyed},
    {"shot_left", 12, 8, Rule::keyed},
    {"shot_right", 12, 8, Rule::keyed},
    {"block", 32, 16, Rule::opaque},
    {"block_shot", 32, 16, Rule::opaque},
    {"block_speed", 32, 16, Rule::opaque},
    {"block_energy", 32, 16, Rule::opaque},
    {"block_shotspeed", 32, 16, Rule::opaque},
    {"block_noextras", 32, 16, Rule::opaque},
    {"block_ground", 32, 16, Rule::opaque},
    {"bg", 640, 480, Rule::opaque},
    {"hud", 640, 20, Rule::opaque},
    {"energy", 100, 12, Rule::opaque},
    {"lightline", 64, 4, Rule::opaque},
    {"hud_down", 640, 48, Rule::opaque},
    {"ledlight", 11, 11, Rule::opaque},
    {"gameover", 270, 80, Rule::keyed},
    {"bubble_white", 6, 6, Rule::keyed},
    {"bubble_blue", 6, 6, Rule::keyed},
    {"dust", 2, 2, Rule::opaque},
    {"raster", 544, 12, Rule::opaque},
    {"raster_red", 544, 12, Rule::opaque},
    {"raster_yellow", 544, 12, Rule::opaque},
    {"raster_green", 544, 12, Rule::opaque},
    {"border_left", 80, 275, Rule::frame},
    {"border_right", 84, 275, Rule::frame},
    {"border_top", 476, 29, Rule::opaque},
    {"border_bottom", 476, 36, Rule::opaque},
    {"title_top", 640, 131, Rule::opaque},
    {"title_bottom", 640, 74, Rule::opaque},
    {"anim_stones", 160, 8, Rule::keyed},
    {"font", 140, 33, Rule::keyed},
};

// Draws on the first call and keeps the result until the program ends, so the tests share one
// drawing and must not depend on which of them runs first.
const std::vector<Picture>& pictures() {
    static const std::vector<Picture> drawn = drawAllPictures();
    return drawn;
}

bool isKey(ColorRef colour) { return colour == COLOR_KEY; }

// Does no clipping of its own: the caller passes a rectangle that lies inside the image.
int keyCount(const Image& image, int left, int top, int width, int height) {
    int count = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) count += isKey(image.at(x, y));
    return count;
}

bool cornersKeyed(const Image& image) {
    return isKey(image.at(0, 0)) && isKey(image.at(image.width - 1, 0)) && isKey(image.at(0, image.height - 1)) &&
           isKey(image.at(image.width - 1, image.height - 1));
}

// True when every pixel on the rectangle's outer edge is the key.
bool keyedAllRound(const Image& image, int left, int top, int width, int height) {
    for (int x = left; x < left + width; ++x)
        if (!isKey(image.at(x, top)) || !isKey(image.at(x, top + height - 1))) return false;
    for (int y = top; y < top + height; ++y)
        if (!isKey(image.at(left, y)) || !isKey(image.at(left + width - 1, y))) return false;
    return true;
}

// A file that cannot be opened gives an empty vector, not an error, so callers have to check for
// emptiness before comparing two files.
std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Clears what an earlier run left under this fixed name. The directory does not exist when the
// path is returned; it is not created here.
fs::path freshDirectory(const char* name) {
    const fs::path dir = fs::temp_directory_path() / name;
    fs::remove_all(dir);
    return dir;
}

}  // namespace

// The equal totals and the single match for each name work together: with 33 distinct names each
// found once among 33 pictures, there is no room for an extra or a doubled one.
TEST(Art, DrawsExactlyTheThirtyThreePicturesAtTheirSizes) {
    ASSERT_EQ(pictures().size(), std::size(EXPECTED));
    for (const Expected& expected : EXPECTED) {
        SCOPED_TRACE(expected.name);
        const auto count = std::count_if(pictures().begin(), pictures().end(),
                                         [&](const Picture& p) { return p.name == expected.name; });
        ASSERT_EQ(count, 1);
        const Image& image = pictureNamed(pictures(), expected.name);
        EXPECT_EQ(image.width, expected.width);
        EXPECT_EQ(image.height, expected.height);
    }
}

TEST(Art, OpaquePicturesHaveNoKeyAndSpritesAreShapesOnTheKey) {
    for (const Expected& expected : EXPECTED) {
        SCOPED_TRACE(expected.name);
        const Image& image = pictureNamed(pictures(), expected.name);
        const int keys = keyCount(image, 0, 0, image.width, image.height);
        if (expected.rule == Rule::opaque) {
            EXPECT_EQ(keys, 0);
        }
        // These two are strips of cells, whose cells are checked one by one in the tests below.
        // Making one side a std::string compares the characters; two plain char pointers would
        // compare addresses.
        if (expected.rule == Rule::keyed && expected.name != std::string("anim_stones") &&
            expected.name != std::string("font")) {
            EXPECT_TRUE(cornersKeyed(image)) << "a box, not a shape";
            // Four keyed corners alone would also pass for a picture that is nothing but key.
            EXPECT_LT(keys, image.width * image.height) << "no ink at all";
        }
    }
}

// The strip is 160 by 8, twenty frames of 8 by 8, so frame 3 starts at x = 24. With the 28 edge
// pixels keyed, the ink of a frame stays within the inner 6 by 6 and cannot touch its neighbours.
TEST(Art, EveryStoneFrameIsKeyedAllRoundAndTheStoneTurns) {
    const Image& stones = pictureNamed(pictures(), "anim_stones");
    // A set keeps equal pixel lists once, so its size falls below 20 as soon as two frames match.
    std::set<std::vector<ColorRef>> frames;
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(keyedAllRound(stones, 8 * frame, 0, 8, 8));
        EXPECT_LT(keyCount(stones, 8 * frame, 0, 8, 8), 64) << "empty frame";
        std::vector<ColorRef> pixels;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) pixels.push_back(stones.at(8 * frame + x, y));
        frames.insert(pixels);
    }
    EXPECT_EQ(frames.size(), 20u) << "two frames are the same picture";
}

TEST(Art, FontCellsHoldDistinctGlyphsAtMostSixWideInTheGamesOrder) {
    const Image& font = pictureNamed(pictures(), "font");
    // The position of a character here is its cell number: 'n' is character 23, so its cell is
    // column 3 of row 1, at x = 21, y = 11.
    const std::string order = "0123456789abcdefghijklmnopqrstuvwxyz!?., :/)-+";
    std::set<std::vector<ColorRef>> glyphs;
    for (int cell = 0; cell < 60; ++cell) {
        SCOPED_TRACE(cell);
        const int left = (cell % 20) * 7, top = (cell / 20) * 11;
        // Start values outside the cell's columns 0 to 6: maxX still at -1 after the scan means
        // that no ink was found.
        int minX = 7, maxX = -1;
        std::vector<ColorRef> pixels;
        for (int y = top; y < top + 11; ++y)
            for (int x = left; x < left + 7; ++x) {
                pixels.push_back(font.at(x, y));
                if (!isKey(font.at(x, y))) {
                    minX = std::min(minX, x - left);
                    maxX = std::max(maxX, x - left);
                }
            }
        const bool inked = maxX >= 0;
        // The sheet has 60 cells and the string 46 characters, so cells 46 to 59 carry no demand.
        if (cell >= static_cast<int>(order.size())) continue;
        if (order[static_cast<size_t>(cell)] == ' ') {
            EXPECT_FALSE(inked) << "the space cell has ink";
            continue;
        }
        ASSERT_TRUE(inked) << "no glyph for '" << order[static_cast<size_t>(cell)] << "'";
        EXPECT_LE(maxX - minX + 1, 6);
        // Column 6 of each cell stays free, which keeps glyphs drawn 7 pixels apart from touching.
        EXPECT_LE(maxX, 5) << "ink in the gap column";
        glyphs.insert(pixels);
    }
    // One less than the characters, because the space leaves the loop before its pixels are
    // inserted.
    EXPECT_EQ(glyphs.size(), order.size() - 1) << "two characters share a glyph";
}

// The game writes white text on these places: they must stay dark.
TEST(Art, PlacesTheGameWritesOnStayDark) {
    const struct {
        const char* picture;
        int x, y, width, height;
    } places[] = {
        {"title_top", 500, 120, 140, 11},     // the version line
        {"border_bottom", 165, 10, 155, 11},  // the prompt at (245..400, 380)
        {"hud", 60, 3, 49, 11},               // score
        {"hud", 190, 3, 49, 11},              // best score
        {"hud", 360, 3, 28, 11},              // time
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.picture + std::string(" at x ") + std::to_string(place.x));
        const Image& image = pictureNamed(pictures(), place.picture);
        int brightest = 0;
        for (int y = place.y; y < place.y + place.height; ++y)
            for (int x = place.x; x < place.x + place.width; ++x) {
                const ColorRef c = image.at(x, y);
                // Weighted brightness from 0 to 255, green counting most: pure green at 255 gives
                // 59 * 255 / 100 = 150. The brightest pixel decides, so a single light dot fails
                // the place.
                brightest = std::max(brightest, (30 * redOf(c) + 59 * greenOf(c) + 11 * blueOf(c)) / 100);
            }
        EXPECT_LT(brightest, 80);
    }
}

// The pages write over the panel from x = 70 on, lines from y = 170 to 361;
// the left piece of the frame, drawn at (0, 131) over them, must be
// transparent there, so no text touches the frame.
TEST(Art, TheFrameLeavesThePagesTextClear) {
    const Image& left = pictureNamed(pictures(), "border_left");
    // In the picture's own coordinates: the screen's y = 170 is row 39, and of the 80 columns the
    // last 10 lie over the text. All 10 * 192 = 1920 pixels must be the key.
    const int x = 70, y = 170 - 131, width = left.width - x, height = 362 - 170;
    EXPECT_EQ(keyCount(left, x, y, width, height), width * height);
}

TEST(Art, FilesAreTheSameBytesOnEveryRunAndLoadBack) {
    const fs::path first = freshDirectory("quarzo_art_first"), second = freshDirectory("quarzo_art_second");
    std::string error;
    // Both sets are drawn anew instead of taken from pictures(), so a difference between two
    // drawings shows up as well as one between two writes.
    ASSERT_TRUE(writePictures(first.string(), drawAllPictures(), error)) << error;
    ASSERT_TRUE(writePictures(second.string(), drawAllPictures(), error)) << error;
    SoftSurfaceTable surfaces(Build::ddraw);
    for (const Expected& expected : EXPECTED) {
        SCOPED_TRACE(expected.name);
        const std::string file = std::string(expected.name) + ".bmp";
        const std::vector<uint8_t> bytes = fileBytes(first / file);
        // Without this, two missing files would count as equal.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, fileBytes(second / file));
        Image loaded;
        ASSERT_TRUE(readBitmap((first / file).string(), loaded));
        EXPECT_EQ(loaded.pixels, pictureNamed(pictures(), expected.name).pixels);
        const SurfaceHandle handle = surfaces.loadBitmap((first / file).string().c_str(), 1);
        ASSERT_NE(handle, 0);
        EXPECT_EQ(surfaces.widthOf(handle), expected.width);
        EXPECT_EQ(surfaces.heightOf(handle), expected.height);
    }
    // A failed ASSERT above returns before this point; the directories then stay for a look and
    // are removed by the next run's freshDirectory.
    fs::remove_all(first);
    fs::remove_all(second);
}
