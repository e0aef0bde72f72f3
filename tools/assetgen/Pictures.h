#pragma once

// Every picture the game loads, by file name, and writing them out.

#include "graphics/soft/Bitmap.h"

#include <string>
#include <vector>

struct Picture {
    std::string name;  // file name without folder or ".bmp"
    Image image;
};

std::vector<Picture> drawAllPictures();
const Image& pictureNamed(const std::vector<Picture>& pictures, const std::string& name);

// Creates the folder and any missing above it; false with a message on failure.
bool makeDirectory(const std::string& directory, std::string& error);
// Writes DIR/NAME.bmp for each picture, creating DIR; false with a message on failure.
bool writePictures(const std::string& directory, const std::vector<Picture>& pictures, std::string& error);
