/*
 * Turns a period's word into its start time and a vector of rows into a text listing, keeping
 * nothing between calls. readPeriod gives the Period that periodStart counts back from the given
 * time. listRows counts places itself, so it needs the rows best first and from the first place
 * on, not a page cut from the middle.
 */
#include "board/RowsListing.h"

#include <ctime>

namespace {

constexpr int64_t DAY = 86400;
constexpr int64_t THURSDAY_TO_MONDAY = 3;  // 1 January 1970 was a Thursday

std::string dateText(int64_t seconds) {
    const time_t when = static_cast<time_t>(seconds);
    tm parts{};
    char text[32];
    if (!gmtime_r(&when, &parts) || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts)) return "?";
    return text;
}

// A name stored before names were checked may hold anything: the listing
// stays one line a row whatever it holds.
std::string printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

}  // namespace

bool readPeriod(const std::string& text, Period& period) {
    if (text == "today") return period = Period::today, true;
    if (text == "week") return period = Period::week, true;
    if (text == "all") return period = Period::all, true;
    return false;
}

int64_t periodStart(Period period, int64_t nowSeconds) {
    // The double remainder keeps the offset within the day at 0 to 86399 for times before 1970
    // too: -1 gives 86399 and so midnight -86400, where a plain % would give 0.
    const int64_t midnight = nowSeconds - ((nowSeconds % DAY) + DAY) % DAY;
    switch (period) {
        case Period::today: return midnight;
        case Period::week: {
            const int64_t day = midnight / DAY;
            // Steps back by the days since Monday: day 0 gives 3 and lands on day -3, day 4 gives
            // 0 and stays.
            return (day - ((day + THURSDAY_TO_MONDAY) % 7 + 7) % 7) * DAY;
        }
        case Period::all: return 0;
    }
    return 0;
}

std::string listRows(const std::vector<Row>& rows, int64_t fromPlace) {
    std::string out = "place  id  score  level  date (UTC)  program  version  name\n";
    int64_t place = 0;
    size_t listed = 0;
    for (const Row& row : rows) {
        if (!row.hidden) ++place;
        // A hidden row is tested by the place it would take: from place 3 on, one between the
        // first two is skipped (1 + 1 < 3), one right after the second is listed.
        const bool before = row.hidden ? place + 1 < fromPlace : place < fromPlace;
        if (before) continue;
        if (listed++ == LISTED_ROWS) break;
        out += (row.hidden ? std::string("hidden") : std::to_string(place)) + "  " + std::to_string(row.id) + "  " +
               std::to_string(row.score) + "  " + std::to_string(row.level) + "  " + dateText(row.date) + "  " +
               row.program + "  " + printable(row.version) + "  " + printable(row.name) + "\n";
    }
    return out;
}
