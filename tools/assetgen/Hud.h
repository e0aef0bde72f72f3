#pragma once

// The head-up display: top and bottom bars, the energy bar, the running
// light line, one LED and the game-over lettering.

#include "graphics/soft/Bitmap.h"

Image drawHud();
Image drawEnergy();
Image drawLightLine();
Image drawHudDown();
Image drawLedLight();
Image drawGameOver();
