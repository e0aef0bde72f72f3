#pragma once

// A program's way to the world table: on when --board URL or board.txt
// beside the program names a board, and then a board client over WinHTTP
// whose kept files wait in replays/unsent beside the program. With neither,
// the link stays off and the program plays as it always has.

#include "game/Game.h"
#include "shell/win32/ReplayKeeper.h"
#include "shell/win32/board/Client.h"

#include <windows.h>

#include <memory>

class WorldTableLink {
public:
    // Gives the game the board's table for its attract sequence, and takes
    // the keeper's finished games to send them.
    void start(const char* commandLine, Game& game, HWND window, ReplayKeeper& keeper);
    // On the game's thread after each frame step: the ticket for the next
    // game while none is recorded, the running game's checkpoints.
    void afterFrameStep();

private:
    std::unique_ptr<BoardClient> board;
    ReplayKeeper* keeper = nullptr;
    bool wasRecording = false;
};
