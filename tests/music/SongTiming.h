#pragma once

#include "tools/assetgen/music/XmWriter.h"

// Seconds the module plays from order position `from` to the end of its order list, following
// speed and tempo changes. Our songs use no jumps, breaks, loops or pattern delays.
inline double playSeconds(const XmModule& m, size_t from = 0) {
    int speed = m.speed, bpm = m.bpm;
    double seconds = 0;
    for (size_t o = 0; o < m.order.size(); ++o) {
        const XmPattern& p = m.patterns[m.order[o]];
        for (int r = 0; r < p.rows; ++r) {
            for (int c = 0; c < m.channels; ++c) {
                const XmCell& cell = p.cells[static_cast<size_t>(r) * m.channels + c];
                if (cell.effect == 0x0F && cell.param) (cell.param < 32 ? speed : bpm) = cell.param;
            }
            if (o >= from) seconds += speed * 2.5 / bpm;
        }
    }
    return seconds;
}
