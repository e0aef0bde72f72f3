/*
 * Maps row and channel to a stored cell, or to a shared empty one beyond the data.
 */
#include "modplayer/Module.h"

const Cell& Module::cell(const Pattern& pattern, int row, int channel) const {
    static const Cell empty{};
    size_t index = static_cast<size_t>(row) * static_cast<size_t>(playedChannels) + static_cast<size_t>(channel);
    if (row < 0 || index >= pattern.cells.size()) return empty;
    return pattern.cells[index];
}
