#pragma once

// The world table as the attract sequence shows it. A host that reaches a
// board supplies the board's best rows and what became of the last game sent
// there; the game shows them on a page of their own after the high scores.
// A game given no world table, or one whose board has not answered, shows
// the sequence without that page.

#include <cstdint>
#include <string>
#include <vector>

constexpr int WORLD_TABLE_ROWS = 10;

struct WorldTableRow {
    int64_t id = 0;  // the board's, 0 where it gave none
    std::string name;
    int32_t score = 0;
    int32_t level = 0;
};

struct WorldTableView {
    std::vector<WorldTableRow> rows;  // best first; the page shows the first ten
    // One line on the last game sent ("sent: place 12 of 340", "waiting for
    // the network", the board's reason); empty before any. A sent game's
    // place is the one it has among these rows.
    std::string outcome;
};

class WorldTable {
public:
    virtual ~WorldTable() = default;
    // Asked on the game's thread as the high-score page ends, so it must not
    // wait on the network: the rows and line as they are now, or false while
    // no board has answered.
    virtual bool view(WorldTableView& view) = 0;
};
