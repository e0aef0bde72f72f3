#pragma once

#include <cstdint>
#include <string>

// A hash of the pictures in DIR/gfx (each .bmp's name and bytes, by name):
// the collisions read their pixels, so a game on other pictures is another
// game. 0 when the folder cannot be read.
uint64_t hashPictures(const std::string& dir);
