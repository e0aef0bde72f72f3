// `quarzo-board rows`: the periods' bounds, and the places the host reads
// beside each id, hidden rows among them.

#include "board/RowsListing.h"
#include "board/SqliteDatabase.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// Wednesday 2027-01-06 13:20:00 UTC.
constexpr int64_t WEDNESDAY = 1799193600 + 13 * 3600 + 1200;
constexpr int64_t DAY = 86400;

TEST(RowsListing, PeriodsBeginAtMidnightAndMondayUtc) {
    struct Case {
        Period period;
        int64_t now, start;
    };
    // Taking off 13 h 20 min gives Wednesday's midnight, and two days more give Monday's.
    const int64_t monday = WEDNESDAY - 13 * 3600 - 1200 - 2 * DAY;
    // A period includes its first second: Monday's midnight starts its own week, while one second
    // earlier still belongs to the week begun seven days before.
    const Case cases[] = {
        {Period::today, WEDNESDAY, WEDNESDAY - 13 * 3600 - 1200},
        {Period::week, WEDNESDAY, monday},
        {Period::week, monday, monday},
        {Period::week, monday - 1, monday - 7 * DAY},  // Sunday's last second
        {Period::all, WEDNESDAY, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(periodStart(c.period, c.now), c.start) << c.now;
    // It starts without a value, so it is read only after the ASSERT below has shown that
    // readPeriod succeeded.
    Period period;
    EXPECT_FALSE(readPeriod("month", period));
    ASSERT_TRUE(readPeriod("week", period));
    EXPECT_EQ(period, Period::week);
}

// The lines of a listing: its heading first.
std::vector<std::string> linesOf(const std::string& text) {
    // A newline at the end of the text adds no empty line here, so a listing's count is its
    // heading plus its rows.
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(RowsListing, HiddenRowsHaveNoPlaceAndAreListedWhereTheyStand) {
    const std::string dir = makeTempDir("quarzo-board-rows");
    {
        // The inner block closes the database before its directory is removed.
        Storage storage(std::make_unique<SqliteDatabase>(dir + "/board.db"));
        // The scores fall in the order of insertion, so the listing keeps this order. Bob's name
        // holds a newline to test the one-line rule, and his date is the Sunday before, outside
        // both today and this week.
        const struct {
            const char* name;
            int32_t score;
            int64_t date;
        } made[] = {{"ann", 300, WEDNESDAY}, {"bob\nx", 200, WEDNESDAY - 3 * DAY}, {"cy", 100, WEDNESDAY}};
        std::vector<int64_t> ids;
        for (const auto& m : made) {
            Row row{0, m.name, m.score, 2, m.date, "1.1", std::string(63, 'a') + m.name[0]};
            ASSERT_EQ(storage.insertRun(std::string("t") + m.name, row, "", {1}), Insertion::made);
            // insertRun writes the new row's id into the row it is given.
            ids.push_back(row.id);
        }
        ASSERT_TRUE(storage.hide(ids[0]));

        const auto all = linesOf(listRows(storage.listing(0), 1));
        ASSERT_EQ(all.size(), 4u);
        EXPECT_EQ(all[1].rfind("hidden  " + std::to_string(ids[0]) + "  300  2  2027-01-06 13:20  web  1.1  ann", 0),
                  0u)
            << all[1];
        // The hidden row above uses up no number, so bob is first although ann scored more.
        EXPECT_EQ(all[2].rfind("1  " + std::to_string(ids[1]) + "  200", 0), 0u) << all[2];
        EXPECT_NE(all[2].find("bob?x"), std::string::npos) << "one line a row: " << all[2];
        EXPECT_EQ(all[3].rfind("2  " + std::to_string(ids[2]) + "  100", 0), 0u) << all[3];

        // Starting at place 2 leaves out bob and also the hidden row above him, so the heading and
        // cy remain.
        const auto fromSecond = linesOf(listRows(storage.listing(0), 2));
        ASSERT_EQ(fromSecond.size(), 2u);
        EXPECT_EQ(fromSecond[1].rfind("2  ", 0), 0u);
        const auto today = linesOf(listRows(storage.listing(periodStart(Period::today, WEDNESDAY)), 1));
        ASSERT_EQ(today.size(), 3u);  // bob's row is from Sunday
        // Places are counted within the period: cy is second overall, but first today because
        // bob's row is left out.
        EXPECT_EQ(today[2].rfind("1  " + std::to_string(ids[2]), 0), 0u) << today[2];
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
