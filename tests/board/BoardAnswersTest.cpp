// The board's answers as a hostile client meets them, through its own Board
// on an SQLite file, with its worker playing back games recorded live under
// real tickets: fields no program writes, the board's own faults, one game
// sent under two tickets, reports made up by whoever holds a ticket's text,
// a hidden row's file sent again, tickets taken by the dozen, and the one
// clock of several instances.

#include "board/Board.h"
#include "board/Crypto.h"
#include "board/SqliteDatabase.h"
#include "board/Submission.h"
#include "board/Tickets.h"
#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PackedFile.h"
#include "replay/PicturesHash.h"
#include "replay/Recorder.h"
#include "shell/scripted/ScriptedHost.h"
#include "tests/board/support/SubmittedGame.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>

namespace {

using nlohmann::json;

constexpr double FRAME = 1.0 / 60;
constexpr int64_t START_MS = 1800000000000;
constexpr char ADDRESS[] = "192.0.2.7";
constexpr char KEY[] = "a key of at least thirty-two bytes, for tests";
// Games from the title: one that fires, scores and types a name into the
// high-score table whenever it comes up, and one where the ship only waits
// for the end, which scores nothing.
constexpr char IDLE[] = "15 down space\n16 up space\n";
using submitted::MAX_FRAMES;
using submitted::WORKER_MEMORY;
const std::string FIRING = submitted::firingScript();

// The board's database as the test sees it: SQLite underneath, with a clock
// the test may set and statements the test may make fail.
class ProbedDatabase final : public Database {
public:
    explicit ProbedDatabase(const std::string& path) : inner(path) {}
    Dialect dialect() const override { return inner.dialect(); }
    std::vector<ResultRow> query(const std::string& sql, const std::vector<Parameter>& parameters) override {
        if (failure) failure();
        if (sql.rfind("SELECT", 0) != 0) writes.push_back(sql);
        ++queries;
        return inner.query(sql, parameters);
    }
    void script(const std::string& sql) override { inner.script(sql); }
    std::vector<uint8_t> blob(const std::string& column) const override { return inner.blob(column); }
    int64_t clockMs() override {
        ++clockReads;
        return clock ? *clock : inner.clockMs();
    }

    std::function<void()> failure;  // throws, or null
    std::optional<int64_t> clock;
    std::vector<std::string> writes;  // every statement but a SELECT, in order
    int queries = 0;
    int clockReads = 0;

private:
    SqliteDatabase inner;
};

struct Issued {
    std::string text;
    Ticket ticket;
};

std::string errorOf(const Answer& answer) {
    const json body = json::parse(answer.body, nullptr, false);
    return body.is_object() && body.contains("error") && body["error"].is_string() ? body["error"].get<std::string>()
                                                                                   : "";
}

std::string hashText(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string reportBody(const std::string& ticket, int64_t frame, uint64_t hash) {
    return json{{"ticket", ticket}, {"frame", frame}, {"checkpoint", hashText(hash)}}.dump();
}

// A ticket the board's key signed with a seed of the test's choosing: one
// the board could have issued.
Issued ticketWithSeed(int32_t seed, int64_t issued, int64_t lifetime) {
    Issued made;
    made.ticket = {std::string(32, 'b'), seed, issued, issued + lifetime};
    const std::string body = "1." + made.ticket.id + "." + std::to_string(seed) + "." + std::to_string(issued) + "." +
                             std::to_string(made.ticket.expires);
    made.text = body + "." + hmacSha256Hex(KEY, body);
    return made;
}

class BoardAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-board-answers");
        ASSERT_TRUE(writeTestAssets(dir));
        auto made = std::make_unique<ProbedDatabase>(dir + "/board.db");
        database = made.get();
        storage = std::make_unique<Storage>(std::move(made));
        verifier = std::make_unique<Verifier>(VerifierSettings{QUARZO_BOARD, dir, 1, 4, WORKER_MEMORY});
        settings.key = KEY;
        settings.ticketLifetimeSeconds = 1800;
        settings.picturesHash = hashPictures(dir + "/gfx");
        board = std::make_unique<Board>(*storage, *verifier, settings, [this] { return nowMs; });
    }
    void TearDown() override {
        board.reset();
        verifier.reset();
        storage.reset();
        std::filesystem::remove_all(dir);
    }

    Issued issue(const std::string& address = ADDRESS) {
        const Answer answer = board->issueTicket(address);
        EXPECT_EQ(answer.status, 201) << answer.body;
        Issued issued;
        issued.text = json::parse(answer.body)["ticket"];
        EXPECT_EQ(checkTicket(KEY, issued.text, nowMs / 1000, issued.ticket), TicketCheck::valid);
        return issued;
    }

    // A genuine game played live under the ticket's seed, the board's clock
    // moving as the game's; each checkpoint reached is handed to report.
    std::vector<uint8_t> playGenuine(const Issued& under, const std::function<void(int64_t, uint64_t)>& report,
                                     const std::string& script = FIRING) {
        const int64_t startMs = nowMs;
        FakeClock clock;
        ScriptedHost scripted(clock, FRAME);
        std::vector<ScriptEvent> events;
        std::string error;
        parseScript(script, events, error);
        scripted.setScript(events);
        ReplayRecorder recorder(scripted, clock);
        const std::string cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        Game game(Build::ddraw, recorder.host(), recorder.clock(), [] { return new SoftSurfaceTable(Build::ddraw); });
        recorder.attach(game);
        recorder.describe(hashPictures("gfx"), "1.1", REPLAY_PROGRAM_WEB);
        recorder.runUnderTicket(under.text, under.ticket.seed);
        EXPECT_EQ(game.initialise(), 0);
        static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);
        clock.setStep(FRAME);
        const double clockAtStart = clock.seconds();
        uint32_t reported = 0;
        for (int64_t frame = 0; frame < MAX_FRAMES && !recorder.gameEnded(); ++frame) {
            scripted.deliverKeys(game);
            recorder.beginFrame();
            const double before = clock.seconds();
            game.frameStep();
            if (clock.seconds() == before) clock.advance(FRAME);
            recorder.endFrame();
            nowMs = startMs + static_cast<int64_t>((clock.seconds() - clockAtStart) * 1000);
            if (recorder.recording() && recorder.checkpointFrame() > reported) {
                reported = recorder.checkpointFrame();
                report(reported, recorder.checkpointHash());
            }
        }
        std::filesystem::current_path(cwd);
        EXPECT_TRUE(recorder.gameEnded()) << "the game did not end";
        return writeReplay(recorder.take());
    }
    // Every checkpoint reported under the ticket as it is reached.
    std::vector<uint8_t> playGenuine(const Issued& under, const std::string& script = FIRING) {
        return playGenuine(
            under, [&](int64_t frame, uint64_t hash) { sendReport(under, frame, hash); }, script);
    }
    void sendReport(const Issued& under, int64_t frame, uint64_t hash, const std::string& address = ADDRESS) {
        const Answer answer = board->progress(reportBody(under.text, frame, hash), address);
        EXPECT_EQ(answer.status, 204) << answer.body;
    }
    Answer submit(const std::vector<uint8_t>& file) {
        return board->submit(std::string(file.begin(), file.end()), ADDRESS);
    }

    std::string dir;
    int64_t nowMs = START_MS;
    ProbedDatabase* database = nullptr;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Verifier> verifier;
    BoardSettings settings;
    std::unique_ptr<Board> board;
};

// The same file with another header field.
std::vector<uint8_t> rewritten(const std::vector<uint8_t>& file, const std::function<void(ReplayHeader&)>& change) {
    Replay replay;
    std::string error;
    EXPECT_TRUE(readReplay(file.data(), file.size(), replay, error)) << error;
    change(replay.header);
    return writeReplay(replay);
}

// A genuine game whose version is not text passed every check and its row
// then failed every listing; now the header is refused, and a row an older
// board stored so still lists.
TEST_F(BoardAnswers, AVersionThatIsNotTextNeverTakesTheTableDown) {
    const Issued issued = issue();
    const std::vector<uint8_t> file =
        rewritten(playGenuine(issued), [](ReplayHeader& header) { header.programVersion = "1.1\xff"; });
    const Answer refused = submit(file);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(errorOf(refused), "the program version is not a version");

    Row stored{0, "ann", 10, 1, 100, "1.1\xff", std::string(64, 'a')};
    ASSERT_EQ(storage->insertRun("t1", stored, "", {1, 2, 3}), Insertion::made);
    for (const Answer& answer : {board->table("", ""), board->rows(std::to_string(stored.id))}) {
        ASSERT_EQ(answer.status, 200) << answer.body;
        const json listed = json::parse(answer.body);
        ASSERT_EQ(listed["rows"].size(), 1u);
        EXPECT_EQ(listed["rows"][0]["version"], "1.1\xef\xbf\xbd");
    }
}

// Whatever fails inside the board is answered, never thrown at the HTTP
// front: a JSON 500 for its own faults, 503 for a database out of reach.
TEST_F(BoardAnswers, TheBoardsOwnFaultsAreAnswered) {
    const Issued issued = issue();
    const std::string report = reportBody(issued.text, 60, 1);
    const std::function<Answer()> answers[] = {
        [&] { return board->issueTicket(ADDRESS); },
        [&] { return board->progress(report, ADDRESS); },
        [&] { return board->submit("QZRP", ADDRESS); },
        [&] { return board->table("", ""); },
        [&] { return board->rows("1,2"); },
        [&] { return board->replay(std::string(64, 'a')); },
    };
    database->failure = [] { throw std::logic_error("a fault of the board's own"); };
    for (const auto& answer : answers) {
        Answer given;
        ASSERT_NO_THROW(given = answer());
        EXPECT_EQ(given.status, 500);
        EXPECT_FALSE(errorOf(given).empty()) << given.body;
    }
    database->failure = [] { throw DatabaseUnavailable("gone"); };
    for (const auto& answer : answers) {
        const Answer given = answer();
        EXPECT_EQ(given.status, 503);
        EXPECT_GT(given.retryAfter, 0);
    }
}

// One game passes under its ticket's seed and under a neighbouring one; its
// player reports under both and sends the file under each: one row.
TEST_F(BoardAnswers, OneGameMakesOneRowWhateverItsTicket) {
    Issued first = issue();
    while (first.ticket.seed == 0) first = issue();
    const Issued second = ticketWithSeed(first.ticket.seed - 1, nowMs / 1000, settings.ticketLifetimeSeconds);
    const std::vector<uint8_t> file = playGenuine(first, [&](int64_t frame, uint64_t hash) {
        sendReport(first, frame, hash);
        sendReport(second, frame, hash);
    });
    ASSERT_EQ(submit(file).status, 201);
    const Answer twin = submit(rewritten(file, [&](ReplayHeader& header) { header.ticket = second.text; }));
    EXPECT_EQ(twin.status, 409) << twin.body;
    EXPECT_EQ(errorOf(twin), "this game is on the table already, sent under another ticket");
    EXPECT_EQ(storage->table(100, 0).size(), 1u);
}

// Whoever holds a ticket's text may report made-up hashes, ahead of the game
// as far as the ticket's age allows: the genuine reports still count.
TEST_F(BoardAnswers, MadeUpReportsShadowNothing) {
    const Issued issued = issue();
    for (int64_t frame = 60; frame <= 1200; frame += 60) sendReport(issued, frame, 0x5b011ed, "198.51.100.1");
    const Answer answer = submit(playGenuine(issued));
    EXPECT_EQ(answer.status, 201) << answer.body;
}

// How far a report may be is judged from the ticket's issue, never from
// reports anyone could have sent; and a frame keeps a bounded number of
// them, however many clients send them.
TEST_F(BoardAnswers, ReportsAreHeldToTheTicketsAge) {
    const Issued issued = issue();
    EXPECT_EQ(board->progress(reportBody(issued.text, 60 * 600, 1), ADDRESS).status, 409);
    sendReport(issued, 1200, 1);
    nowMs += 100000;
    EXPECT_EQ(board->progress(reportBody(issued.text, 60 * 230, 1), ADDRESS).status, 409);
    sendReport(issued, 60 * 180, 1);

    for (uint64_t hash = 10; hash < 30; ++hash) sendReport(issued, 600, hash, "198.51.100." + std::to_string(hash));
    size_t kept = 0;
    for (const ProgressReport& report : storage->reports(issued.ticket.id)) kept += report.frame == 600;
    EXPECT_EQ(kept, static_cast<size_t>(REPORTS_PER_FRAME));
}

// A flood of refusals must not cost the database a write each: what the
// body alone, the header or the ticket's signature refuses writes nothing,
// not even a rate-limit count, nor asks the database's clock.
TEST_F(BoardAnswers, WhatTheCheapChecksRefuseWritesNothing) {
    const Issued issued = issue();
    const std::vector<uint8_t> file = playGenuine(issued);
    database->clock = nowMs;
    Board onDatabaseClock(*storage, *verifier, settings, databaseClock(*storage));
    std::string forgedText = issued.text;
    forgedText.back() = forgedText.back() == '0' ? '1' : '0';
    const auto send = [&](const std::vector<uint8_t>& bytes) {
        return onDatabaseClock.submit(std::string(bytes.begin(), bytes.end()), ADDRESS);
    };
    struct Case {
        const char* what;
        std::function<Answer()> answer;
    };
    const Case cases[] = {
        {"an oversized body",
         [&] { return onDatabaseClock.submit(std::string(MAX_SUBMISSION_BYTES + 1, 'x'), ADDRESS); }},
        {"not a replay", [&] { return onDatabaseClock.submit("QZRP", ADDRESS); }},
        {"a header it refuses",
         [&] { return send(rewritten(file, [](ReplayHeader& header) { header.programVersion = "x"; })); }},
        {"a forged ticket",
         [&] { return send(rewritten(file, [&](ReplayHeader& header) { header.ticket = forgedText; })); }},
        {"a game claiming no points", [&] { return send(rewritten(file, [](ReplayHeader& h) { h.score = 0; })); }},
        {"a report under a forged ticket",
         [&] { return onDatabaseClock.progress(reportBody(forgedText, 60, 1), ADDRESS); }},
        {"a report that is not JSON", [&] { return onDatabaseClock.progress("{", ADDRESS); }},
    };
    for (const Case& c : cases) {
        database->writes.clear();
        database->clockReads = 0;
        const Answer answer = c.answer();
        EXPECT_GE(answer.status, 400) << c.what;
        EXPECT_LT(answer.status, 500) << c.what;
        EXPECT_TRUE(database->writes.empty()) << c.what << ": " << database->writes.front();
        EXPECT_EQ(database->clockReads, 0) << c.what;
    }
    // Past them, the request counts.
    database->writes.clear();
    const Answer wrongScore = send(rewritten(file, [](ReplayHeader& header) { header.score += 1; }));
    EXPECT_EQ(errorOf(wrongScore), "the score in the replay is not the score played back");
    EXPECT_FALSE(database->writes.empty());
}

// A game left alone makes no row: refused after its playback, whatever its
// header claims, or before it when the header itself says 0.
TEST_F(BoardAnswers, AGameWithoutPointsMakesNoRow) {
    const std::vector<uint8_t> idle = playGenuine(issue(), IDLE);
    const Answer played = submit(rewritten(idle, [](ReplayHeader& header) { header.score = 120; }));
    EXPECT_EQ(played.status, 400);
    EXPECT_EQ(errorOf(played), "a game without points makes no row");

    // A board that cannot play anything back: only a refusal before playback is a 400.
    VerifierSettings unable{dir + "/no-such-program", dir, 1, 4, WORKER_MEMORY};
    Verifier cannotPlay(unable);
    Board unplayed(*storage, cannotPlay, settings, [this] { return nowMs; });
    const std::vector<uint8_t> scored = playGenuine(issue());
    const std::string claimsNothing = [&] {
        const auto bytes = rewritten(scored, [](ReplayHeader& header) { header.score = 0; });
        return std::string(bytes.begin(), bytes.end());
    }();
    const Answer refused = unplayed.submit(claimsNothing, ADDRESS);
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(errorOf(refused), "a game without points makes no row");
    EXPECT_EQ(unplayed.submit(std::string(scored.begin(), scored.end()), ADDRESS).status, 503);
    EXPECT_TRUE(storage->table(100, 0).empty());
}

// The host follows a player's trouble in the log: one line a refused
// submission, with its reason and its ticket's id, never the address.
TEST_F(BoardAnswers, EveryRefusedSubmissionIsLoggedOnce) {
    const Issued issued = issue();
    const std::vector<uint8_t> idle = playGenuine(issued, IDLE);
    std::string forgedText = issued.text;
    forgedText.back() = forgedText.back() == '0' ? '1' : '0';
    ::testing::internal::CaptureStderr();
    submit(rewritten(idle, [](ReplayHeader& header) { header.score = 120; }));
    submit(rewritten(idle, [&](ReplayHeader& header) { header.ticket = forgedText; }));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "quarzo-board: refused a submission (ticket " + issued.ticket.id +
                       "): a game without points makes no row\n"
                       "quarzo-board: refused a submission (no valid ticket): ticket forged or damaged\n");
    EXPECT_EQ(log.find(ADDRESS), std::string::npos);
}

TEST_F(BoardAnswers, AHiddenRowsFileSentAgainSaysSo) {
    const std::string file = "a file once accepted";
    Row row{0, "ann", 10, 1, 100, "1.1", sha256Hex(reinterpret_cast<const uint8_t*>(file.data()), file.size())};
    ASSERT_EQ(storage->insertRun("t1", row, "", {1}), Insertion::made);
    EXPECT_EQ(board->submit(file, ADDRESS).status, 200);
    ASSERT_TRUE(storage->hide(row.id));
    const Answer answer = board->submit(file, ADDRESS);
    EXPECT_EQ(answer.status, 410);
    EXPECT_EQ(errorOf(answer), "this game's row was taken off the table");
}

// A client holds at most ten tickets it can still begin a game under: the
// seeds it may choose among.
TEST_F(BoardAnswers, AClientHoldsTenTicketsAtOnce) {
    for (int i = 0; i < 10; ++i) issue();
    nowMs += 60000;
    const Answer refused = board->issueTicket(ADDRESS);
    EXPECT_EQ(refused.status, 429);
    EXPECT_GT(refused.retryAfter, 0);
    EXPECT_EQ(board->issueTicket("2001:db8::1").status, 201);
    EXPECT_EQ(board->issueTicket("2001:db8::2").status, 201);  // the same /64: its second
    nowMs += 60000;
    issue();
}

// The table is read from memory: a read costs the database at most one
// small query a second, and a row hidden from the command line (or made by
// another instance) is left out once the count of changes is read again.
TEST_F(BoardAnswers, TableReadsComeFromMemoryAndFollowChangesAnywhere) {
    Row row{0, "ann", 10, 1, 100, "1.1", std::string(64, 'a')};
    ASSERT_EQ(storage->insertRun("t1", row, "", {1}), Insertion::made);
    database->queries = 0;
    const int64_t started = TableCache::steadyMs();
    const std::string first = board->table("", "").body;
    for (int i = 0; i < 200; ++i) ASSERT_EQ(board->table("", "").body, first);
    const int64_t seconds = (TableCache::steadyMs() - started) / 1000;
    EXPECT_LE(database->queries, 2 + seconds) << "reads went to the database";
    EXPECT_EQ(json::parse(first)["rows"].size(), 1u);

    Storage elsewhere(std::make_unique<SqliteDatabase>(dir + "/board.db"));
    ASSERT_TRUE(elsewhere.hide(row.id));
    const int64_t deadline = TableCache::steadyMs() + 30000;
    while (TableCache::steadyMs() < deadline && json::parse(board->table("", "").body)["rows"].size() == 1u) {}
    EXPECT_TRUE(json::parse(board->table("", "").body)["rows"].empty());
}

// Today, this week and all time: each lists the rows its bounds hold, by
// the board's clock (a Friday here; the week begins on Monday, UTC).
TEST_F(BoardAnswers, ThePeriodsListWhatTheirBoundsHold) {
    const int64_t now = nowMs / 1000;
    int n = 0;
    for (const int64_t age : {3600, 3 * 86400, 10 * 86400}) {
        Row row{0, "ann", 100 - n, 1, now - age, "1.1", std::string(64, static_cast<char>('a' + n))};
        ASSERT_EQ(storage->insertRun("t" + std::to_string(n++), row, "", {1}), Insertion::made);
    }
    const auto listed = [&](const std::string& period) {
        const Answer answer = board->table("", "", period);
        EXPECT_EQ(answer.status, 200) << period << answer.body;
        return json::parse(answer.body)["rows"].size();
    };
    EXPECT_EQ(listed("today"), 1u);
    EXPECT_EQ(listed("week"), 2u);
    EXPECT_EQ(listed("all"), 3u);
    EXPECT_EQ(listed(""), 3u);
    EXPECT_EQ(board->table("", "", "month").status, 400);
}

// A client that names the ETag of what it has is told "nothing changed"
// (304, no body) until the table changes, on this instance or another.
TEST_F(BoardAnswers, AnUnchangedTableIsAnswered304) {
    Row row{0, "ann", 10, 1, nowMs / 1000, "1.1", std::string(64, 'a')};
    ASSERT_EQ(storage->insertRun("t1", row, "", {1}), Insertion::made);
    const Answer first = board->table("", "");
    ASSERT_FALSE(first.etag.empty());
    const Answer again = board->table("", "", "", first.etag);
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(board->table("", "", "", "\"something else\"").status, 200);

    Storage elsewhere(std::make_unique<SqliteDatabase>(dir + "/board.db"));
    Row another{0, "bob", 20, 2, nowMs / 1000, "1.1", std::string(64, 'b')};
    ASSERT_EQ(elsewhere.insertRun("t2", another, "", {1}), Insertion::made);
    const int64_t deadline = TableCache::steadyMs() + 30000;
    while (TableCache::steadyMs() < deadline && board->table("", "", "", first.etag).status == 304) {}
    const Answer changed = board->table("", "", "", first.etag);
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(json::parse(changed.body)["rows"].size(), 2u);
}

// Several instances share one database and its clock: a report's time and
// a ticket's issue are the database's, whichever instance answered.
TEST_F(BoardAnswers, EveryInstanceTakesTheDatabasesTime) {
    auto otherDatabase = std::make_unique<ProbedDatabase>(dir + "/board.db");
    ProbedDatabase* other = otherDatabase.get();
    Storage otherStorage(std::move(otherDatabase));
    Board first(*storage, *verifier, settings, databaseClock(*storage));
    Board second(otherStorage, *verifier, settings, databaseClock(otherStorage));
    database->clock = other->clock = START_MS;

    Issued issued;
    issued.text = json::parse(first.issueTicket(ADDRESS).body)["ticket"];
    ASSERT_EQ(checkTicket(KEY, issued.text, START_MS / 1000, issued.ticket), TicketCheck::valid);
    EXPECT_EQ(issued.ticket.issued, START_MS / 1000);
    database->clock = other->clock = START_MS + 7000;
    EXPECT_EQ(second.progress(reportBody(issued.text, 60, 1), ADDRESS).status, 204);
    EXPECT_EQ(first.progress(reportBody(issued.text, 120, 1), ADDRESS).status, 204);
    const std::vector<ProgressReport> reports = storage->reports(issued.ticket.id);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].receivedMs, START_MS + 7000);
    EXPECT_EQ(reports[1].receivedMs, START_MS + 7000);
}

}  // namespace
