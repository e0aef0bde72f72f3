// The storage on an SQLite file, and on PostgreSQL where it is installed:
// the schema made once and kept, rows best first, a ticket, a replay or a
// game never making two rows, hidden rows gone from every answer, reports
// kept by ticket, frame and hash, and the request counts and ticket slots.

#include "board/Schema.h"
#include "board/Storage.h"
#include "tests/board/support/TestPostgres.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

enum class Backend { sqlite, postgresql };

// Each TEST_P below runs once per backend, with its own directory and an empty database, so a test
// may rely on exact counts and may reuse ticket names.
class StorageTest : public ::testing::TestWithParam<Backend> {
protected:
    // The directory comes first because an SQLite url is built from it, and because TearDown
    // removes it even after a skip. GTEST_SKIP returns from here, which leaves storage null.
    void SetUp() override {
        dir = makeTempDir("quarzo-board-storage");
        if (GetParam() == Backend::postgresql && !TestPostgres::shared()) GTEST_SKIP() << "no PostgreSQL here";
        url = freshUrl("board");
        storage = std::make_unique<Storage>(openDatabase(url));
    }
    void TearDown() override {
        // The database is closed before its file is removed. After a skip storage is null, and
        // reset does nothing.
        storage.reset();
        std::filesystem::remove_all(dir);
    }
    // A new empty database of the test's kind.
    std::string freshUrl(const std::string& name) {
        return GetParam() == Backend::sqlite ? "sqlite:" + dir + "/" + name + ".db"
                                             : TestPostgres::shared()->freshDatabase();
    }
    // Inserts a row and checks the outcome. The hash is 63 zeros and the ticket's last character,
    // so "t1" and "t2" differ, but two tickets with the same ending would count as one replay. The
    // ticket must not be empty, since back() needs a character. The returned row carries the id
    // that insertRun filled in.
    Row add(const std::string& ticket, int32_t score, int32_t level, int64_t date, Insertion expected,
            const std::string& game = "") {
        Row row{0, "ann", score, level, date, "1.1", std::string(63, '0') + ticket.back()};
        EXPECT_EQ(storage->insertRun(ticket, row, game, replay), expected);
        return row;
    }
    std::string dir;
    std::string url;
    std::unique_ptr<Storage> storage;
    // The 0 and 255 bytes show whether a backend keeps a replay as binary: treated as text, it
    // could be cut at the zero or rejected.
    std::vector<uint8_t> replay{'Q', 'Z', 0, 1, 255};
};

INSTANTIATE_TEST_SUITE_P(Databases, StorageTest, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) { return info.param == Backend::sqlite ? "sqlite" : "postgresql"; });

// Keeps the order of the rows, since the tests compare order as well as content.
std::vector<int64_t> ids(const std::vector<Row>& rows) {
    std::vector<int64_t> out;
    for (const Row& row : rows) out.push_back(row.id);
    return out;
}

TEST_P(StorageTest, SchemaIsMadeOnceAndKept) {
    EXPECT_EQ(schemaVersion(storage->database()), SCHEMA_VERSION);
    add("t1", 10, 1, 100, Insertion::made);
    // The first connection is closed before the same url is opened again, so the row found below
    // was read from the database and not from a live object.
    storage.reset();
    storage = std::make_unique<Storage>(openDatabase(url));
    EXPECT_EQ(schemaVersion(storage->database()), SCHEMA_VERSION);
    EXPECT_EQ(storage->table(100, 0).size(), 1u);
}

TEST_P(StorageTest, RowsComeBestFirstAndHiddenOnesNever) {
    const Row low = add("t1", 10, 2, 100, Insertion::made);
    const Row high = add("t2", 50, 1, 300, Insertion::made);
    const Row tieLater = add("t3", 10, 2, 200, Insertion::made);
    const Row tieHigherLevel = add("t4", 10, 3, 400, Insertion::made);
    // Score decides first, then the higher level, then the earlier date. Of the three rows with 10
    // points, level 3 leads although it is the latest, and date 100 comes before 200.
    EXPECT_EQ(ids(storage->table(100, 0)), (std::vector<int64_t>{high.id, tieHigherLevel.id, low.id, tieLater.id}));
    // The first argument is the number of rows and the second how many to skip: after the top row
    // come the next two.
    EXPECT_EQ(ids(storage->table(2, 1)), (std::vector<int64_t>{tieHigherLevel.id, low.id}));
    // The answer follows the table's order and not the order asked for. The unknown id 999 is
    // passed over, and the id given twice comes back once.
    EXPECT_EQ(ids(storage->rows({tieLater.id, high.id, 999, high.id})), (std::vector<int64_t>{high.id, tieLater.id}));

    EXPECT_TRUE(storage->hide(high.id));
    EXPECT_FALSE(storage->hide(999));
    EXPECT_EQ(ids(storage->table(100, 0)), (std::vector<int64_t>{tieHigherLevel.id, low.id, tieLater.id}));
    EXPECT_TRUE(storage->rows({high.id}).empty());
    EXPECT_FALSE(storage->replay(high.sha256));
    // A hidden row can still be found by its hash, with its flag set, although its replay is no
    // longer given out.
    ASSERT_TRUE(storage->rowByReplay(high.sha256));
    EXPECT_TRUE(storage->rowByReplay(high.sha256)->hidden);
    EXPECT_FALSE(storage->rowByReplay(low.sha256)->hidden);
    ASSERT_TRUE(storage->replay(low.sha256));
    EXPECT_EQ(*storage->replay(low.sha256), replay);
}

TEST_P(StorageTest, ATicketAReplayOrAGameMakesOneRow) {
    const Row first = add("t1", 10, 1, 100, Insertion::made, "game1");
    EXPECT_TRUE(storage->ticketSpent("t1"));
    EXPECT_FALSE(storage->ticketSpent("t2"));

    Row again{0, "ann", 10, 1, 500, "1.1", first.sha256};
    // Ticket, hash and game all repeat here, and the hash decides the answer. The row passed in is
    // overwritten with the stored one's id and date, so its date goes from 500 back to 100.
    EXPECT_EQ(storage->insertRun("t1", again, "game1", replay), Insertion::sameReplay);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.date, first.date);
    Row otherReplay{0, "bob", 99, 1, 500, "1.1", std::string(64, 'f')};
    // The hash and the game are new, so the spent ticket alone stops this one.
    EXPECT_EQ(storage->insertRun("t1", otherReplay, "game2", replay), Insertion::ticketSpent);
    Row sameGame{0, "bob", 10, 1, 500, "1.1", std::string(64, 'e')};
    EXPECT_EQ(storage->insertRun("t2", sameGame, "game1", replay), Insertion::sameGame);
    // A refused insertion leaves its ticket unspent.
    EXPECT_FALSE(storage->ticketSpent("t2"));
    EXPECT_EQ(storage->table(100, 0).size(), 1u);
    // Games without a key (rows from before the key) never collide.
    add("t3", 5, 1, 100, Insertion::made);
    add("t4", 5, 1, 100, Insertion::made);
    EXPECT_EQ(storage->table(100, 0).size(), 3u);
    ASSERT_TRUE(storage->rowByReplay(first.sha256));
    EXPECT_EQ(storage->rowByReplay(first.sha256)->id, first.id);
}

TEST_P(StorageTest, OddTextIsStoredAsItIs) {
    // The quotes here, in the ticket and in the game's key would break a statement pasted together
    // from text. The name must also come back byte for byte.
    const std::string name = "robert'); DROP TABLE runs;--\xf0\x9f\x98\x80\xe2\x80\xae";
    Row row{0, name, 1, 1, 1, "x\"y", std::string(64, 'a')};
    ASSERT_EQ(storage->insertRun("t'1", row, "g'1", replay), Insertion::made);
    ASSERT_EQ(storage->table(100, 0).size(), 1u);
    EXPECT_EQ(storage->table(100, 0)[0].name, name);
    EXPECT_TRUE(storage->ticketSpent("t'1"));
}

// A made-up hash for a frame sits beside the genuine one instead of shadowing
// it; a report sent again keeps its first arrival; a frame holds a bounded
// number of reports, however many clients send them.
TEST_P(StorageTest, ReportsAreKeptByFrameAndHashAndAgeOut) {
    // The fields are frame, arrival in ms and hash. This hash has its top bit set, so it is too
    // large for a signed 64-bit integer and must still come back whole.
    EXPECT_TRUE(storage->addReport("t1", {600, 5000, 0xfeedfacecafebeefull}));
    EXPECT_TRUE(storage->addReport("t1", {300, 2000, 1}));
    EXPECT_TRUE(storage->addReport("t1", {600, 4000, 2}));
    EXPECT_FALSE(storage->addReport("t1", {600, 9000, 2}));
    EXPECT_TRUE(storage->addReport("t2", {300, 100000, 3}));
    const auto reports = storage->reports("t1");
    // Reports come by frame, then by arrival: for frame 600 the one from 4000 precedes the one
    // from 5000, though it was added later. The repeat at 9000 left no trace.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].frame, 300);
    EXPECT_EQ(reports[1].frame, 600);
    EXPECT_EQ(reports[1].receivedMs, 4000);
    EXPECT_EQ(reports[1].checkpoint, 2u);
    EXPECT_EQ(reports[2].receivedMs, 5000);
    EXPECT_EQ(reports[2].checkpoint, 0xfeedfacecafebeefull);
    EXPECT_EQ(storage->firstReportMs("t1"), 2000);
    EXPECT_FALSE(storage->firstReportMs("t3"));

    for (uint64_t hash = 10; hash < 20; ++hash) storage->addReport("t2", {900, 100000, hash});
    // The 1 is t2's report for frame 300. Of the ten hashes sent for frame 900, REPORTS_PER_FRAME
    // are kept.
    EXPECT_EQ(storage->reports("t2").size(), 1u + REPORTS_PER_FRAME);

    // The reports of t1 arrived by 5000 and are dropped, while those of t2 arrived at 100000 and
    // stay.
    storage->prune(100000, 50000);
    EXPECT_TRUE(storage->reports("t1").empty());
    EXPECT_EQ(storage->reports("t2").size(), 1u + REPORTS_PER_FRAME);
}

TEST_P(StorageTest, RequestsAreCountedPerBucketAndMinute) {
    EXPECT_EQ(storage->countRequest("a", 10), 1);
    EXPECT_EQ(storage->countRequest("a", 10), 2);
    EXPECT_EQ(storage->countRequest("b", 10), 1);
    EXPECT_EQ(storage->countRequest("a", 11), 1);
    // At the start of minute 12, the count for minute 10 is dropped and starts again at 1, while
    // minute 11 is kept and goes on to 2.
    storage->prune(12 * 60000, 1);
    EXPECT_EQ(storage->countRequest("a", 10), 1);
    EXPECT_EQ(storage->countRequest("a", 11), 2);
}

}  // namespace

namespace {

// The clock every instance shares: PostgreSQL's own, read each time anew.
TEST_P(StorageTest, TheClockIsTheDatabases) {
    const int64_t system =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const int64_t first = storage->clockMs();
    // The database may run on another clock than the test, so up to a minute of difference is
    // accepted.
    EXPECT_LT(std::llabs(first - system), 60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause is longer than the clock's millisecond step, so a time kept from the first call
    // would fail here.
    EXPECT_GT(storage->clockMs(), first);
}

// A slot is held for its window from its taking, then free again.
TEST_P(StorageTest, SlotsAreHeldForTheirWindow) {
    constexpr int64_t WINDOW = 120000;
    // The three slots are taken at 1000000, 1001000 and 1002000, which makes "a" full. Another
    // bucket has slots of its own.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(storage->takeSlot("a", 3, 1000000 + i * 1000, WINDOW)) << i;
    EXPECT_FALSE(storage->takeSlot("a", 3, 1003000, WINDOW));
    EXPECT_TRUE(storage->takeSlot("b", 3, 1003000, WINDOW));
    EXPECT_FALSE(storage->takeSlot("a", 3, 1000000 + WINDOW - 1, WINDOW));
    // The first slot is free exactly WINDOW after its taking, and not a millisecond sooner. This
    // also shows that the refusal at 1003000 took no slot: had it been stored, three would still
    // be held now.
    EXPECT_TRUE(storage->takeSlot("a", 3, 1000000 + WINDOW, WINDOW));
    EXPECT_FALSE(storage->takeSlot("a", 3, 1000000 + WINDOW, WINDOW));
    // The slot from 1001000 has now run out. One second earlier it was still held, along with the
    // one from 1002000 and the one just taken, hence the refusal above.
    EXPECT_TRUE(storage->takeSlot("a", 3, 1001000 + WINDOW, WINDOW));
}

TEST_P(StorageTest, AStandingCountsTheShownRowsAhead) {
    const Row first = add("t1", 50, 1, 100, Insertion::made);
    const Row tie = add("t2", 10, 2, 100, Insertion::made);
    const Row tieLater = add("t3", 10, 2, 200, Insertion::made);
    // Level 9 and the earliest date do not help this row, because the score is compared first.
    const Row last = add("t4", 5, 9, 50, Insertion::made);
    EXPECT_EQ(storage->standing(first).place, 1);
    EXPECT_EQ(storage->standing(tie).place, 2);
    EXPECT_EQ(storage->standing(tieLater).place, 3);
    EXPECT_EQ(storage->standing(last).place, 4);
    EXPECT_EQ(storage->standing(last).of, 4);
    storage->hide(first.id);
    // Hiding the first row lowers both the place and the total, so the last row goes from 4 of 4
    // to 3 of 3.
    EXPECT_EQ(storage->standing(last).place, 3);
    EXPECT_EQ(storage->standing(last).of, 3);
}

// Instances started together on an empty database each bring its schema up
// to date; none fails because another was quicker.
TEST_P(StorageTest, InstancesStartingTogetherOnAFreshDatabaseAllStart) {
    // Whether the threads collide depends on timing, so the race is run ten times, with a new
    // database for each round.
    for (int round = 0; round < 10; ++round) {
        const std::string url = freshUrl("fresh" + std::to_string(round));
        std::atomic<int> failed{0};
        std::vector<std::thread> instances;
        for (int i = 0; i < 6; ++i)
            instances.emplace_back([&] {
                // An exception that left the thread's function would end the whole test program,
                // so it is caught and recorded here.
                try {
                    Storage started(openDatabase(url));
                } catch (const std::exception& error) {
                    ADD_FAILURE() << error.what();
                    ++failed;
                }
            });
        // The threads are joined before the ASSERT, which may return: destroying a thread that is
        // still joinable ends the program.
        for (std::thread& instance : instances) instance.join();
        ASSERT_EQ(failed, 0) << "round " << round;
    }
}

// A database the first version made keeps its rows; they came from the page.
TEST(StorageSchema, AFirstVersionSqliteFileIsBroughtUpToDate) {
    const std::string dir = makeTempDir("quarzo-board-schema");
    const std::vector<uint8_t> replay{'Q', 'Z'};
    const std::string url = "sqlite:" + dir + "/old.db";
    // The temporary database is closed at the end of this statement, before Storage opens the same
    // file. The runs table made here has no column for the program.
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
    {
        Storage storage(openDatabase(url));
        EXPECT_EQ(schemaVersion(storage.database()), SCHEMA_VERSION);
        const std::vector<Row> rows = storage.table(10, 0);
        ASSERT_EQ(rows.size(), 1u);
        // The old row was stored without a program and must read as "web" after the upgrade. The
        // new row below shows that a program given on insertion is kept.
        EXPECT_EQ(rows[0].program, "web");
        Row gdi{0, "bob", 7, 1, 2, "1.1", std::string(64, 'b'), "gdi"};
        EXPECT_EQ(storage.insertRun("t2", gdi, "g", replay), Insertion::made);
        EXPECT_EQ(storage.rows({gdi.id}).at(0).program, "gdi");
    }
    std::filesystem::remove_all(dir);
}

// A database the board left before games had keys and reports their hashes:
// its rows stay and take no game's key, its reports stay and make room for
// a second hash of their frame.
TEST_P(StorageTest, ADatabaseBeforeGameKeysIsBroughtUpToDate) {
    storage.reset();
    const std::string old = freshUrl("before-keys");
    {
        auto db = openDatabase(old);
        // Stops the upgrade at version 2, so the rows below are written under the older rules.
        upgradeSchema(*db, 2);
        db->query(
            "INSERT INTO runs (ticket_id, sha256, name, score, level, date, version, replay)"
            " VALUES ('t1', 's1', 'ann', 5, 1, 1, '1.1', $1), ('t2', 's2', 'bob', 6, 1, 1, '1.1', $1)",
            {Blob{&replay}});
        db->query(
            "INSERT INTO progress (ticket_id, frame, received_ms, checkpoint)"
            " VALUES ('t3', 60, 1000, '0000000000000001')",
            {});
        // At version 2 a second hash for the same ticket and frame is still refused. This gives
        // meaning to the addReport below, which succeeds with the same values after the upgrade.
        EXPECT_THROW(db->query("INSERT INTO progress (ticket_id, frame, received_ms, checkpoint)"
                               " VALUES ('t3', 60, 2000, '0000000000000002')",
                               {}),
                     UniqueViolation);
    }
    storage = std::make_unique<Storage>(openDatabase(old));
    EXPECT_EQ(schemaVersion(storage->database()), SCHEMA_VERSION);
    // Neither old row has a game's key, and the two must not count as the same game when the
    // upgrade adds the rule against duplicates.
    EXPECT_EQ(storage->table(10, 0).size(), 2u);
    add("t4", 7, 1, 2, Insertion::made, "g");
    ASSERT_EQ(storage->reports("t3").size(), 1u);
    EXPECT_EQ(storage->reports("t3")[0].receivedMs, 1000);
    EXPECT_TRUE(storage->addReport("t3", {60, 2000, 2}));
    EXPECT_EQ(storage->reports("t3").size(), 2u);
}

}  // namespace
