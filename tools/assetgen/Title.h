#pragma once

// The title screen: the logo above, the cave floor below, the raster bars
// that swing behind the panel.

#include "graphics/soft/Bitmap.h"

Image drawTitleTop();
Image drawTitleBottom();
Image drawRaster();
Image drawRasterRed();
Image drawRasterYellow();
Image drawRasterGreen();
