// quarzo-ddraw loses its surfaces when the player switches away from the
// full screen. The table brings back what came from files; the game draws
// again what it drew itself: the title panel's colour, and the playfield
// picture from the background and every landed block of the grid.

#include "game/PlayParts.h"

bool Game::restoreLostSurfaces() {
    if (!surfaces || !surfaces->surfacesLost()) return true;
    if (!surfaces->restoreSurfaces()) return false;
    if (titlePanelNode) fillTitlePanel();
    if (!playfieldSurface || !backgroundImages->head) return true;
    surfaces->copySurface(playfieldSurface, backgroundImages->head->surface);
    for (int column = 0; column < GRID_COLUMNS; ++column)
        for (int row = 0; row < GRID_ROWS; ++row)
            if (cellAt(column, row) == CELL_LANDED)
                surfaces->drawInto(playfieldSurface, groundPicture(*this), columnX[column], rowY[row]);
    return true;
}

void Game::fillTitlePanel() { surfaces->fillSurface(titlePanelNode->surface, 57, 3, 195); }
