#pragma once

#include <map>
#include <string>

class Game;
class SoftSurfaceTable;

// --trace: one JSON object for the frame just played.
void printTrace(long long frame, const Game& game);
// --shot: writes the screen to every file whose frame has been reached, and
// forgets those shots.
void takeDueShots(long long frame, const SoftSurfaceTable& soft, std::map<long long, std::string>& shots);
