#pragma once

#include "tools/headless/Options.h"

// --replay: plays the file back with the pictures in options.dir and prints
// one JSON line. 0 when it matched, 1 when not, 2 for a file it cannot play.
int runReplay(Options& options);
