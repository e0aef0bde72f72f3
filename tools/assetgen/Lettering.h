#pragma once

// Big lettering for the logo and the game-over picture: a chunky lower-case
// alphabet drawn as ASCII cells, scaled up into a mask.

#include "tools/assetgen/Canvas.h"

#include <string>

// The mask of text with each cell cellWidth x cellHeight pixels and gap cells
// between letters; the mask is as tall as the x-height plus descenders.
Mask letteringMask(const std::string& text, int cellWidth, int cellHeight, int gap, int chamfer);
