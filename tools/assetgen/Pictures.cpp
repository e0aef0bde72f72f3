/*
 * Collects the drawn pictures under their names, finds them again by name and saves them as
 * bitmaps. The name does two jobs, as look-up key and as file name, so renaming an entry affects
 * the callers of pictureNamed as well as the files on disk. Failures to write are reported through
 * a bool and a message, while an unknown name throws.
 */
#include "tools/assetgen/Pictures.h"

#include "tools/assetgen/Blocks.h"
#include "tools/assetgen/Font.h"
#include "tools/assetgen/Frame.h"
#include "tools/assetgen/Hud.h"
#include "tools/assetgen/Playfield.h"
#include "tools/assetgen/Sprites.h"
#include "tools/assetgen/Title.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

// Draws everything anew on each call, so callers should keep the list and pass it on. Its order is
// also the order of the contact sheet.
std::vector<Picture> drawAllPictures() {
    return {
        {"player_left", drawPlayerLeft()},
        {"player_right", drawPlayerRight()},
        {"shot_left", drawShotLeft()},
        {"shot_right", drawShotRight()},
        {"block", drawBlock()},
        {"block_shot", drawBlockShot()},
        {"block_speed", drawBlockSpeed()},
        {"block_energy", drawBlockEnergy()},
        {"block_shotspeed", drawBlockShotSpeed()},
        {"block_noextras", drawBlockNoExtras()},
        {"block_ground", drawBlockGround()},
        {"bg", drawBackground()},
        {"hud", drawHud()},
        {"energy", drawEnergy()},
        {"lightline", drawLightLine()},
        {"hud_down", drawHudDown()},
        {"ledlight", drawLedLight()},
        {"gameover", drawGameOver()},
        {"bubble_white", drawBubbleWhite()},
        {"bubble_blue", drawBubbleBlue()},
        {"dust", drawDust()},
        {"raster", drawRaster()},
        {"raster_red", drawRasterRed()},
        {"raster_yellow", drawRasterYellow()},
        {"raster_green", drawRasterGreen()},
        {"border_left", drawBorderLeft()},
        {"border_right", drawBorderRight()},
        {"border_top", drawBorderTop()},
        {"border_bottom", drawBorderBottom()},
        {"title_top", drawTitleTop()},
        {"title_bottom", drawTitleBottom()},
        {"anim_stones", drawStones()},
        {"font", drawFont()},
    };
}

// The reference points into the caller's vector and is valid only while that vector lives and is
// not resized. If a name occurs twice, the first entry wins.
const Image& pictureNamed(const std::vector<Picture>& pictures, const std::string& name) {
    for (const Picture& picture : pictures)
        if (picture.name == name) return picture.image;
    throw std::out_of_range("no picture named " + name);
}

bool makeDirectory(const std::string& directory, std::string& error) {
    std::error_code code;
    // With an error code passed in, file system errors are reported instead of thrown. A folder
    // that already exists is no error.
    std::filesystem::create_directories(directory, code);
    if (code) {
        error = "cannot create " + directory + ": " + code.message();
        return false;
    }
    return true;
}

// Stops at the first file that fails and leaves those already written in place. An empty list
// still creates the folder.
bool writePictures(const std::string& directory, const std::vector<Picture>& pictures, std::string& error) {
    if (!makeDirectory(directory, error)) return false;
    for (const Picture& picture : pictures) {
        const std::string path = directory + "/" + picture.name + ".bmp";
        if (!writeBitmap(path, picture.image)) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}
