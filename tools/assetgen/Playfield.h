#pragma once

// The playfield: the cave the ship flies in.

#include "graphics/soft/Bitmap.h"

Image drawBackground();
