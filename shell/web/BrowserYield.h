#pragma once

// The game runs as one long loop; every wait inside it hands control to the
// browser (through Asyncify), so the page never freezes. After each wait the
// yield task runs (it tops up the music).

void setYieldTask(void (*task)());

// Waits for the display frame of the next game step, at 60 steps a second.
void waitForDisplayFrame();

// Called before a picture goes on screen: a second picture within one display
// frame first waits for the next, as a flip waits for the vertical blank.
void beforeShowingPicture();

// Waits this many milliseconds of visible time: none pass while the tab is hidden.
void sleepVisible(int milliseconds);

// How many times the game has waited for the browser so far.
long browserWaits();

// Milliseconds since the page started, not counting the time the tab was hidden.
double visibleMilliseconds();
