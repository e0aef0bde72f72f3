#pragma once

// Review pictures that are not part of the game: a contact sheet of every
// picture and two mock screens composed from the pictures alone.

#include "tools/assetgen/Pictures.h"

// Every picture at double size on a grey checkerboard (keyed pixels show it), labelled.
Image drawContactSheet(const std::vector<Picture>& pictures);
// The title screen with the symbols page beside a playfield in the middle of a game.
Image drawMockScreens(const std::vector<Picture>& pictures);
