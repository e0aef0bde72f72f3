#pragma once

// The stone frame round the title panel: four pieces with a gold trim on
// their inner edges, set with crystals.

#include "graphics/soft/Bitmap.h"

Image drawBorderLeft();
Image drawBorderRight();
Image drawBorderTop();
Image drawBorderBottom();
