#pragma once

// Everything that moves over the playfield: the ship, its shots, bubbles,
// dust grains and the spinning stone of the debris.

#include "graphics/soft/Bitmap.h"

Image drawPlayerRight();
Image drawPlayerLeft();
Image drawShotRight();
Image drawShotLeft();
Image drawBubbleWhite();
Image drawBubbleBlue();
Image drawDust();
Image drawStones();
