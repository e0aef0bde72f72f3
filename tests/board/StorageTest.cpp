// The storage on an SQLite file: the schema made once and kept, rows best
// first, a ticket or a replay never making two rows, hidden rows gone from
// every answer, reports kept by first arrival, and the request counts.

#include "board/Schema.h"
#include "board/Storage.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

// Exercises Storage against a real SQLite file in a temporary directory that is set up before each
// test and deleted after it, so no rows carry over from one test to the next. Tests put runs,
// reports and request counts in, then check what the queries return, mostly by comparing row ids.
// Times are passed in as plain numbers, which lets a test place rows before or after each other or
// make them old enough to prune. A test that needs a database reopened or replaced resets the
// storage member first.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-board-storage");
        storage = std::make_unique<Storage>(openDatabase("sqlite:" + dir + "/board.db"));
    }
    // The storage goes before its directory, so the database file is no longer in use when it is
    // deleted.
    void TearDown() override {
        storage.reset();
        std::filesystem::remove_all(dir);
    }
    // Inserts a run and returns it with the id that insertRun writes into the row. The hash is 63
    // zeros and the ticket's last character, so "t1" and "t2" get different hashes, but "t1" and
    // "x1" would count as the same replay.
    Row add(const std::string& ticket, int32_t score, int32_t level, int64_t date, Insertion expected) {
        Row row{0, "ann", score, level, date, "1.1", std::string(63, '0') + ticket.back()};
        EXPECT_EQ(storage->insertRun(ticket, row, replay), expected);
        return row;
    }
    std::string dir;
    std::unique_ptr<Storage> storage;
    // Includes a zero and a 255 byte, so a replay cut at a terminator or treated as text would not
    // compare equal when read back.
    std::vector<uint8_t> replay{'Q', 'Z', 0, 1, 255};
};

std::vector<int64_t> ids(const std::vector<Row>& rows) {
    std::vector<int64_t> out;
    for (const Row& row : rows) out.push_back(row.id);
    return out;
}

TEST_F(StorageTest, SchemaIsMadeOnceAndKept) {
    EXPECT_EQ(schemaVersion(storage->database()), SCHEMA_VERSION);
    add("t1", 10, 1, 100, Insertion::made);
    storage.reset();
    storage = std::make_unique<Storage>(openDatabase("sqlite:" + dir + "/board.db"));
    EXPECT_EQ(schemaVersion(storage->database()), SCHEMA_VERSION);
    EXPECT_EQ(storage->table(100, 0).size(), 1u);
}

TEST_F(StorageTest, RowsComeBestFirstAndHiddenOnesNever) {
    // The insertion order differs from the expected one. Score decides first, then the higher
    // level, then the earlier date: 50, then 10 at level 3, then the two at level 2 dated 100 and
    // 200.
    const Row low = add("t1", 10, 2, 100, Insertion::made);
    const Row high = add("t2", 50, 1, 300, Insertion::made);
    const Row tieLater = add("t3", 10, 2, 200, Insertion::made);
    const Row tieHigherLevel = add("t4", 10, 3, 400, Insertion::made);
    EXPECT_EQ(ids(storage->table(100, 0)), (std::vector<int64_t>{high.id, tieHigherLevel.id, low.id, tieLater.id}));
    // At most two rows after skipping one: the leader is passed over and the last row is cut off.
    EXPECT_EQ(ids(storage->table(2, 1)), (std::vector<int64_t>{tieHigherLevel.id, low.id}));
    // Asking by id follows the table's order, not the order of the request; the unknown 999 is
    // left out and the repeated id gives one row.
    EXPECT_EQ(ids(storage->rows({tieLater.id, high.id, 999, high.id})), (std::vector<int64_t>{high.id, tieLater.id}));

    EXPECT_TRUE(storage->hide(high.id));
    EXPECT_FALSE(storage->hide(999));
    EXPECT_EQ(ids(storage->table(100, 0)), (std::vector<int64_t>{tieHigherLevel.id, low.id, tieLater.id}));
    EXPECT_TRUE(storage->rows({high.id}).empty());
    EXPECT_FALSE(storage->replay(high.sha256));
    ASSERT_TRUE(storage->replay(low.sha256));
    EXPECT_EQ(*storage->replay(low.sha256), replay);
}

TEST_F(StorageTest, ATicketOrAReplayMakesOneRow) {
    const Row first = add("t1", 10, 1, 100, Insertion::made);
    EXPECT_TRUE(storage->ticketSpent("t1"));
    EXPECT_FALSE(storage->ticketSpent("t2"));

    // The same ticket and hash with a later date, as when a run is sent twice. The answer is
    // sameReplay rather than ticketSpent, and the row passed in takes the stored id and date, so
    // 500 becomes 100.
    Row again{0, "ann", 10, 1, 500, "1.1", first.sha256};
    EXPECT_EQ(storage->insertRun("t1", again, replay), Insertion::sameReplay);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.date, first.date);
    // A different hash under the spent ticket is refused even with a better score, and the table
    // still holds one row.
    Row otherReplay{0, "bob", 99, 1, 500, "1.1", std::string(64, 'f')};
    EXPECT_EQ(storage->insertRun("t1", otherReplay, replay), Insertion::ticketSpent);
    EXPECT_EQ(storage->table(100, 0).size(), 1u);
    ASSERT_TRUE(storage->rowByReplay(first.sha256));
    EXPECT_EQ(storage->rowByReplay(first.sha256)->id, first.id);
}

TEST_F(StorageTest, OddTextIsStoredAsItIs) {
    // Quotes and SQL in the name, and a quote in the ticket, would break any statement built by
    // joining strings; the multi-byte characters must come back byte for byte.
    const std::string name = "robert'); DROP TABLE runs;--\xf0\x9f\x98\x80\xe2\x80\xae";
    Row row{0, name, 1, 1, 1, "x\"y", std::string(64, 'a')};
    ASSERT_EQ(storage->insertRun("t'1", row, replay), Insertion::made);
    ASSERT_EQ(storage->table(100, 0).size(), 1u);
    EXPECT_EQ(storage->table(100, 0)[0].name, name);
    EXPECT_TRUE(storage->ticketSpent("t'1"));
}

TEST_F(StorageTest, ReportsKeepTheirFirstArrivalAndAgeOut) {
    // This checkpoint is above the largest signed 64-bit value, so it shows that the top bit
    // survives storage.
    EXPECT_TRUE(storage->addReport("t1", {600, 5000, 0xfeedfacecafebeefull}));
    EXPECT_TRUE(storage->addReport("t1", {300, 2000, 1}));
    // Frame 600 already has a report for this ticket, so this one is refused and the arrival time
    // stays 5000, not 9000.
    EXPECT_FALSE(storage->addReport("t1", {600, 9000, 2}));
    EXPECT_TRUE(storage->addReport("t2", {300, 100000, 3}));
    // Reports come back by frame, not by arrival in the table: 300 was added second but is first
    // here.
    const auto reports = storage->reports("t1");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].frame, 300);
    EXPECT_EQ(reports[1].receivedMs, 5000);
    EXPECT_EQ(reports[1].checkpoint, 0xfeedfacecafebeefull);
    EXPECT_EQ(storage->firstReport("t1")->frame, 300);
    EXPECT_FALSE(storage->firstReport("t3"));

    // With the time at 100000 and an age of 50000, t1's reports from 2000 and 5000 are dropped,
    // while t2's from 100000 stays.
    storage->prune(100000, 50000);
    EXPECT_TRUE(storage->reports("t1").empty());
    EXPECT_EQ(storage->reports("t2").size(), 1u);
}

TEST_F(StorageTest, RequestsAreCountedPerBucketAndMinute) {
    EXPECT_EQ(storage->countRequest("a", 10), 1);
    EXPECT_EQ(storage->countRequest("a", 10), 2);
    EXPECT_EQ(storage->countRequest("b", 10), 1);
    EXPECT_EQ(storage->countRequest("a", 11), 1);
    // The time is given in milliseconds and the counts in minutes: at minute 12, minute 10 is
    // forgotten and starts again at 1, while minute 11 is kept and goes on to 2.
    storage->prune(12 * 60000, 1);
    EXPECT_EQ(storage->countRequest("a", 10), 1);
    EXPECT_EQ(storage->countRequest("a", 11), 2);
}

}  // namespace

namespace {

TEST_F(StorageTest, AStandingCountsTheShownRowsAhead) {
    const Row first = add("t1", 50, 1, 100, Insertion::made);
    const Row tie = add("t2", 10, 2, 100, Insertion::made);
    const Row tieLater = add("t3", 10, 2, 200, Insertion::made);
    // The highest level and the earliest date do not help a lower score, so this row is last.
    const Row last = add("t4", 5, 9, 50, Insertion::made);
    EXPECT_EQ(storage->standing(first).place, 1);
    EXPECT_EQ(storage->standing(tie).place, 2);
    EXPECT_EQ(storage->standing(tieLater).place, 3);
    EXPECT_EQ(storage->standing(last).place, 4);
    EXPECT_EQ(storage->standing(last).of, 4);
    // Hiding the leader moves the last row up to place 3 and also lowers the total to 3.
    storage->hide(first.id);
    EXPECT_EQ(storage->standing(last).place, 3);
    EXPECT_EQ(storage->standing(last).of, 3);
}

// Instances started together on an empty database each bring its schema up
// to date; none fails because another was quicker.
TEST_F(StorageTest, InstancesStartingTogetherOnAFreshDatabaseAllStart) {
    // Each round uses a new file, because only the first opening has a schema to create and so a
    // chance to collide.
    for (int round = 0; round < 10; ++round) {
        const std::string url = "sqlite:" + dir + "/fresh" + std::to_string(round) + ".db";
        std::atomic<int> failed{0};
        std::vector<std::thread> instances;
        for (int i = 0; i < 6; ++i)
            instances.emplace_back([&] {
                // An exception leaving a thread's function would end the whole test program, so it
                // is recorded as a failure here instead.
                try {
                    Storage started(openDatabase(url));
                } catch (const std::exception& error) {
                    ADD_FAILURE() << error.what();
                    ++failed;
                }
            });
        // The threads use url and failed by reference, so all must be joined before the round
        // ends.
        for (std::thread& instance : instances) instance.join();
        ASSERT_EQ(failed, 0) << "round " << round;
    }
}

// A database the first version made keeps its rows; they came from the page.
TEST_F(StorageTest, AnOlderSchemaIsBroughtUpToDate) {
    storage.reset();
    const std::string url = "sqlite:" + dir + "/old.db";
    // Builds the version 1 tables by hand, with one run in them; that runs table has no program
    // column.
    openDatabase(url)->script(
        "CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);"
        "CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, ticket_id TEXT NOT NULL UNIQUE, sha256 TEXT NOT "
        "NULL UNIQUE, name TEXT NOT NULL, score INTEGER NOT NULL, level INTEGER NOT NULL, date BIGINT NOT NULL, "
        "version "
        "TEXT NOT NULL, hidden INTEGER NOT NULL DEFAULT 0, replay BLOB NOT NULL);"
        "CREATE TABLE progress (ticket_id TEXT NOT NULL, frame BIGINT NOT NULL, received_ms BIGINT NOT NULL, "
        "checkpoint "
        "TEXT NOT NULL, PRIMARY KEY (ticket_id, frame));"
        "CREATE TABLE request_counts (bucket TEXT NOT NULL, minute BIGINT NOT NULL, count BIGINT NOT NULL, PRIMARY KEY "
        "(bucket, minute));"
        "INSERT INTO runs (ticket_id, sha256, name, score, level, date, version, replay) VALUES ('t', 's', 'ann', 5, "
        "1, 1, '1.1', x'00');");
    // Opening the old file through Storage performs the upgrade, after which the existing run
    // reads as "web".
    storage = std::make_unique<Storage>(openDatabase(url));
    EXPECT_EQ(schemaVersion(storage->database()), SCHEMA_VERSION);
    const std::vector<Row> rows = storage->table(10, 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].program, "web");
    // A new run with another program shows that the upgraded table stores the value given and not
    // just the one filled in for old rows.
    Row gdi{0, "bob", 7, 1, 2, "1.1", std::string(64, 'b'), "gdi"};
    EXPECT_EQ(storage->insertRun("t2", gdi, replay), Insertion::made);
    EXPECT_EQ(storage->rows({gdi.id}).at(0).program, "gdi");
}

}  // namespace
