#pragma once

// The falling blocks, one per kind, and the landed block of the pile.

#include "graphics/soft/Bitmap.h"

Image drawBlock();
Image drawBlockShot();
Image drawBlockSpeed();
Image drawBlockEnergy();
Image drawBlockShotSpeed();
Image drawBlockNoExtras();
Image drawBlockGround();
