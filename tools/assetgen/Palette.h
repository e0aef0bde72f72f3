#pragma once

// The one palette every picture draws from: each ramp runs from its darkest
// shade to its lightest, so shading is "pick a step, dither between steps".

#include "tools/assetgen/Canvas.h"

namespace palette {

// Cave water, from the deep floor to the lit surface.
const Ramp SEA = {rgb(2, 4, 18),    rgb(6, 12, 38),   rgb(10, 24, 62),  rgb(14, 40, 90),
                  rgb(22, 62, 118), rgb(34, 92, 146), rgb(58, 130, 172)};
// Cave rock: cold blue-violet greys.
const Ramp ROCK = {rgb(10, 8, 24),   rgb(26, 22, 48),    rgb(44, 40, 74),   rgb(68, 64, 104),
                   rgb(98, 96, 138), rgb(140, 140, 178), rgb(196, 198, 226)};
// Violet quartz, the crystal of the cave.
const Ramp QUARTZ = {rgb(30, 8, 56),     rgb(66, 24, 112),   rgb(108, 48, 168), rgb(152, 88, 214),
                     rgb(196, 142, 244), rgb(232, 206, 255), rgb(255, 250, 255)};
// Cyan crystal and glass.
const Ramp CYAN = {rgb(4, 30, 56),     rgb(8, 70, 110),    rgb(20, 120, 164), rgb(48, 176, 212),
                   rgb(120, 222, 240), rgb(200, 248, 255), rgb(255, 255, 255)};
// Gold and brass.
const Ramp GOLD = {rgb(52, 24, 4),    rgb(112, 58, 8),    rgb(176, 104, 16), rgb(226, 158, 36),
                   rgb(252, 210, 84), rgb(255, 240, 170), rgb(255, 255, 236)};
// Coral red.
const Ramp CORAL = {rgb(48, 4, 20),     rgb(104, 12, 36),   rgb(166, 28, 48),  rgb(220, 62, 64),
                    rgb(250, 120, 104), rgb(255, 190, 170), rgb(255, 240, 232)};
// Sea-weed green.
const Ramp WEED = {rgb(4, 28, 20),    rgb(10, 64, 36),    rgb(24, 110, 52),  rgb(56, 158, 70),
                   rgb(118, 206, 96), rgb(190, 240, 150), rgb(240, 255, 220)};
// Sand of the cave floor.
const Ramp SAND = {rgb(34, 24, 30),    rgb(74, 56, 54),    rgb(120, 96, 80),  rgb(170, 142, 108),
                   rgb(214, 190, 146), rgb(240, 226, 188), rgb(255, 250, 230)};

// Single colours with a fixed job.
constexpr ColorRef INK_OUTLINE = rgb(8, 4, 28);  // outlines round sprites and letters
constexpr ColorRef TEXT_WHITE = rgb(255, 255, 255);
constexpr ColorRef TEXT_PALE = rgb(196, 232, 255);
constexpr ColorRef TEXT_SHADOW = rgb(14, 6, 44);
constexpr ColorRef PANEL_BLUE = rgb(57, 3, 195);  // the title panel, filled by the game

}  // namespace palette
