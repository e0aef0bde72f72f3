#pragma once

// The background music: the player reads "music.xm" through the stdio
// wrappers and streams it to wave-out. Any failure leaves the game silent.

#include "modplayer/Module.h"

struct Music {
    bool deviceOpen = false;
    Module* module = nullptr;  // none when the file is missing or rejected
};

Music startMusic();
