// The board client against a transport the test answers for: the ticket for
// the next game and its age, the reports around a game and their own lane,
// the replay sent and kept (a game without points neither), the table for the
// attract page read again with its ETag and the line on the last game sent
// following it, and a board that never answers.

#include "replay/ReplayFile.h"
#include "shell/win32/board/Client.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int64_t NOW = 1800000000;
const char TICKET_BODY[] = R"({"ticket":"1.9.77.100.T","seed":77,"expires":1800003600})";
const char NEXT_TICKET_BODY[] = R"({"ticket":"1.10.78.140.T","seed":78,"expires":1800003640})";
const char TABLE_BODY[] = R"({"rows":[{"name":"ace","score":900,"level":5}]})";

// A replay file as a game of this score makes it, for the client to read its header.
std::string replayFile(int32_t score) {
    PackedReplay replay;
    replay.header.finished = true;
    replay.header.name = "ace";
    replay.header.score = score;
    replay.header.ticket = "1.9.77.100.T";
    const std::vector<uint8_t> bytes = encodeReplayFile(replay);
    return std::string(bytes.begin(), bytes.end());
}

// A table of rows with these ids, best first.
std::string tableOf(int64_t firstId, int64_t count) {
    std::string body = R"({"rows":[)";
    for (int64_t id = firstId; id < firstId + count; ++id)
        body += (id > firstId ? "," : "") + std::string(R"({"id":)") + std::to_string(id) +
                R"(,"name":"row","score":)" + std::to_string(1000 - id) + R"(,"level":1})";
    return body + "]}";
}

// Answers by "METHOD PATH"; notes every request. hold() keeps every request,
// or those of one "METHOD PATH", waiting until release(), as a board that
// accepts and never answers.
class FakeBoard {
public:
    // A GET with an ETag is noted with it, and answered 304 when the standing answer has the same.
    HttpAnswer request(const char* method, const std::string& path, const std::string& body,
                       const std::string& etag = "") {
        std::unique_lock<std::mutex> lock(mutex);
        const std::string key = std::string(method) + " " + path;
        requests.push_back(key + (body.empty() || key == "POST /api/runs" ? "" : " " + body) +
                           (etag.empty() ? "" : " if-none-match " + etag));
        if (key == "POST /api/runs") sentFiles.push_back(body);
        changed.notify_all();
        changed.wait(lock, [&] { return !holding && !held.count(key); });
        auto once = answersOnce.find(key);
        if (once != answersOnce.end() && !once->second.empty()) {
            const HttpAnswer answer = once->second.front();
            once->second.pop_front();
            return answer;
        }
        auto found = answers.find(key);
        if (found == answers.end()) return HttpAnswer{};
        if (!etag.empty() && etag == found->second.etag) return {304, "", etag};
        return found->second;
    }

    void answer(const std::string& key, int status, const std::string& body, const std::string& etag = "") {
        std::lock_guard<std::mutex> lock(mutex);
        answers[key] = {status, body, etag};
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex);
        holding = true;
    }
    // The next request's answer, before the standing one.
    void answerOnce(const std::string& key, int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        answersOnce[key].push_back({status, body, ""});
    }
    void hold(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex);
        held.insert(key);
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
        held.clear();
        changed.notify_all();
    }
    // Waits (up to a minute) for a state of the requests.
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& seen) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return seen(requests); });
    }
    std::vector<std::string> seenRequests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    std::vector<std::string> sent() {
        std::lock_guard<std::mutex> lock(mutex);
        return sentFiles;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, HttpAnswer> answers;
    std::map<std::string, std::deque<HttpAnswer>> answersOnce;
    std::vector<std::string> requests;
    std::vector<std::string> sentFiles;
    bool holding = false;
    std::set<std::string> held;
};

class Transport final : public BoardTransport {
public:
    // Shared: a request left waiting may outlive the test's own hold on it.
    explicit Transport(std::shared_ptr<FakeBoard> b) : board(std::move(b)) {}
    HttpAnswer request(const char* method, const std::string& path, const std::string& body, const char*) override {
        return board->request(method, path, body);
    }
    HttpAnswer get(const std::string& path, const std::string& etag) override {
        return board->request("GET", path, "", etag);
    }

private:
    std::shared_ptr<FakeBoard> board;
};

size_t countOf(const std::vector<std::string>& requests, const std::string& start) {
    size_t n = 0;
    for (const std::string& r : requests) n += r.rfind(start, 0) == 0;
    return n;
}

// Polls a condition of the client until it holds, up to a minute.
bool eventually(const std::function<bool()>& holds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class BoardClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-board-client");
        board->answer("POST /api/tickets", 201, TICKET_BODY);
        board->answer("GET /api/table", 200, TABLE_BODY);
        board->answer("POST /api/progress", 204, "");
    }
    void TearDown() override {
        board->release();
        client.reset();
        fs::remove_all(dir);
    }

    void start(int retryMilliseconds = 60000, int tableMilliseconds = 30000) {
        BoardClientOptions options;
        options.unsentFolder = dir + "/unsent";
        options.now = [this] { return now.load(); };
        options.away = [this] {
            ++awayLooks;
            return away.load();
        };
        options.elapsedMilliseconds = [this] { return elapsed.load(); };
        options.retryMilliseconds = retryMilliseconds;
        options.tableMilliseconds = tableMilliseconds;
        options.watchMilliseconds = 1;
        client = std::make_unique<BoardClient>(std::make_unique<Transport>(board), options);
    }

    BoardTicket waitForTicket() {
        BoardTicket ticket;
        EXPECT_TRUE(eventually([&] { return client->ticketForNextGame(ticket); }));
        return ticket;
    }

    std::vector<fs::path> kept() {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator it(dir + "/unsent", error), end; !error && it != end; it.increment(error))
            files.push_back(it->path());
        return files;
    }

    std::string outcome() {
        WorldTableView view;
        return client->view(view) ? view.outcome : "(no view)";
    }

    // A game under the ticket, reported to frame 720, ended with its file.
    void playAGame(const std::string& file) {
        waitForTicket();
        client->gameStarted();
        for (uint32_t frame = 60; frame <= 720; frame += 60) client->progress(frame, frame);
        client->gameEnded(740 / 60 * 60, 0xabc, file);
    }

    std::string dir;
    std::shared_ptr<FakeBoard> board = std::make_shared<FakeBoard>();
    std::atomic<int64_t> now{NOW};
    std::atomic<int64_t> elapsed{0};  // milliseconds
    std::atomic<bool> away{false};
    std::atomic<int> awayLooks{0};
    std::unique_ptr<BoardClient> client;
};

}  // namespace

TEST_F(BoardClientTest, HandsEachTicketOnceAndAsksAgainWhenAGameTookIt) {
    start();
    BoardTicket ticket = waitForTicket();
    EXPECT_EQ(ticket.ticket, "1.9.77.100.T");
    EXPECT_EQ(ticket.seed, 77);
    EXPECT_FALSE(client->ticketForNextGame(ticket)) << "handed once";
    EXPECT_EQ(countOf(board->seenRequests(), "POST /api/tickets"), 1u) << "a fresh ticket is not replaced";

    client->gameStarted();
    waitForTicket();
    EXPECT_EQ(countOf(board->seenRequests(), "POST /api/tickets"), 2u);

    now = 1800003600 - 1000;  // the handed ticket has less than half an hour left
    waitForTicket();
    EXPECT_EQ(countOf(board->seenRequests(), "POST /api/tickets"), 3u);
}

TEST_F(BoardClientTest, AFailedTicketIsAskedForAgainOnlyAfterTheRetryTime) {
    board->answer("POST /api/tickets", 503, R"({"error":"busy"})");
    start();
    BoardTicket ticket;
    ASSERT_TRUE(eventually([&] {
        client->ticketForNextGame(ticket);
        return countOf(board->seenRequests(), "POST /api/tickets") == 1;
    }));
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(client->ticketForNextGame(ticket));
    EXPECT_EQ(countOf(board->seenRequests(), "POST /api/tickets"), 1u);
    board->answer("POST /api/tickets", 201, TICKET_BODY);
    now = NOW + 60;
    waitForTicket();
}

TEST_F(BoardClientTest, ATicketExpiringFarFromTheClientsClockIsNeverHanded) {
    board->answer("POST /api/tickets", 201, R"({"ticket":"1.9.77.100.T","seed":77,"expires":9223372036854775807})");
    start();
    BoardTicket ticket;
    ASSERT_TRUE(eventually([&] {
        client->ticketForNextGame(ticket);
        return countOf(board->seenRequests(), "POST /api/tickets") == 1;
    }));
    now = NOW + 60;  // asked again: the first answer was read and refused
    ASSERT_TRUE(eventually([&] {
        EXPECT_FALSE(client->ticketForNextGame(ticket));
        return countOf(board->seenRequests(), "POST /api/tickets") == 2;
    }));
}

// The board takes a game begun within two minutes of its ticket's issue: a
// ticket is replaced once 40 s old, and withdrawn at 50 s if none came.
TEST_F(BoardClientTest, ATicketIsReplacedAsItAgesAndWithdrawnBeforeAMinute) {
    start();
    EXPECT_EQ(waitForTicket().ticket, "1.9.77.100.T");
    board->answer("POST /api/tickets", 201, NEXT_TICKET_BODY);
    BoardTicket ticket;
    elapsed = 39999;
    EXPECT_FALSE(client->ticketForNextGame(ticket));
    EXPECT_EQ(countOf(board->seenRequests(), "POST /api/tickets"), 1u);
    elapsed = 40000;
    EXPECT_EQ(waitForTicket().ticket, "1.10.78.140.T");

    board->hold("POST /api/tickets");
    elapsed = 80000;
    EXPECT_FALSE(client->ticketForNextGame(ticket)) << "kept while its replacement is on the way";
    ASSERT_TRUE(board->waitFor([](auto& r) { return countOf(r, "POST /api/tickets") == 3; }));
    elapsed = 89999;
    EXPECT_FALSE(client->ticketForNextGame(ticket));
    elapsed = 90000;
    ASSERT_TRUE(client->ticketForNextGame(ticket));
    EXPECT_EQ(ticket.ticket, "") << "withdrawn: the next game runs under none";
    EXPECT_FALSE(client->ticketForNextGame(ticket));
    client->gameStarted();
    client->progress(60, 60);
    client->gameEnded(60, 60, "GAME");
    EXPECT_TRUE(kept().empty()) << "a game under no ticket is not sent";

    // The replacement comes late: older than a minute by then, it is dropped too.
    board->answerOnce("POST /api/tickets", 201, R"({"ticket":"1.11.79.150.LATE","seed":79,"expires":1800003650})");
    elapsed = 150000;
    board->release();
    EXPECT_EQ(waitForTicket().ticket, "1.10.78.140.T");
    EXPECT_EQ(countOf(board->seenRequests(), "POST /api/tickets"), 4u);
    EXPECT_EQ(countOf(board->seenRequests(), "POST /api/progress"), 0u);
}

// The first checkpoint, then every 300 frames; a pause is framed by the last
// checkpoint before it and the first after; the last checkpoint before the file.
TEST_F(BoardClientTest, ReportsTheCheckpointsAroundTheGameThenSendsItsFile) {
    board->answer("POST /api/runs", 201, R"({"id":3,"place":2,"of":9})");
    start();
    waitForTicket();
    client->gameStarted();
    for (uint32_t frame = 60; frame <= 480; frame += 60) client->progress(frame, frame);
    away = true;
    ASSERT_TRUE(board->waitFor([](auto& r) { return countOf(r, "POST /api/progress") == 3; }));
    away = false;
    // The pause ends: the first checkpoint after it is reported at once.
    const int looks = awayLooks;
    ASSERT_TRUE(eventually([&] { return awayLooks > looks + 1; })) << "the client saw the pause end";
    client->progress(540, 540);
    for (uint32_t frame = 600; frame <= 900; frame += 60) client->progress(frame, frame);
    client->gameEnded(930 / 60 * 60, 0x1f, "FILE");
    ASSERT_TRUE(board->waitFor([](auto& r) { return countOf(r, "POST /api/runs") == 1; }));

    auto report = [](uint32_t frame) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016x", frame);
        return R"(POST /api/progress {"ticket":"1.9.77.100.T","frame":)" + std::to_string(frame) +
               R"(,"checkpoint":")" + hash + "\"}";
    };
    std::vector<std::string> reports;
    for (const std::string& r : board->seenRequests())
        if (r.rfind("POST /api/progress", 0) == 0 || r == "POST /api/runs") reports.push_back(r);
    const std::vector<std::string> expected = {
        report(60),
        report(360),
        report(480),
        report(540),
        report(840),
        std::string(R"(POST /api/progress {"ticket":"1.9.77.100.T","frame":900,"checkpoint":"000000000000001f"})"),
        "POST /api/runs"};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(board->sent(), std::vector<std::string>{"FILE"});
    ASSERT_TRUE(eventually([&] { return outcome() == "sent: place 2 of 9"; }));
    EXPECT_TRUE(kept().empty());
}

// No answer: the file waits in the folder and the page says so; the next
// round sends it, and it goes once the board has taken it.
TEST_F(BoardClientTest, KeepsAFileTheBoardDidNotTakeAndSendsItAgain) {
    board->answer("POST /api/runs", 503, R"({"error":"the board is busy; try again later"})");
    start(200);
    playAGame("GAME");
    ASSERT_TRUE(eventually([&] { return outcome() == "waiting for the network"; }));
    ASSERT_EQ(kept().size(), 1u);
    board->answer("POST /api/runs", 201, R"({"id":3,"place":1,"of":1})");
    ASSERT_TRUE(eventually([&] { return kept().empty(); }));
    EXPECT_EQ(outcome(), "sent: place 1 of 1");
    EXPECT_EQ(board->sent().back(), "GAME");
}

TEST_F(BoardClientTest, ARefusedFileGoesWithTheBoardsReason) {
    board->answer("POST /api/runs", 400, R"({"error":"the game ran slower than real time"})");
    start();
    playAGame("GAME");
    ASSERT_TRUE(eventually([&] { return outcome() == "refused: the game ran slower than real time"; }));
    EXPECT_TRUE(kept().empty());
}

// Files kept by an earlier run are sent at start; one past the time the
// board takes it goes unsent, and files not the client's stay untouched.
TEST_F(BoardClientTest, SendsTheFilesOfAnEarlierRunAtStartUntilTheyArePastUse) {
    board->answer("POST /api/runs", 200, R"({"id":3,"place":4,"of":5})");
    fs::create_directories(dir + "/unsent");
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/unsent/" + name, std::ios::binary) << bytes;
    };
    write(std::to_string(NOW + 10) + "-1-1.qzr", "FRESH");
    write(std::to_string(NOW - 10) + "-1-2.qzr", "STALE");
    write("notes.txt", "MINE");
    write("x-1.qzr", "ODD");
    start();
    ASSERT_TRUE(eventually([&] { return kept().size() == 2; }));
    EXPECT_EQ(board->sent(), std::vector<std::string>{"FRESH"});
    EXPECT_EQ(outcome(), "sent: place 4 of 5");
}

TEST_F(BoardClientTest, TheWorldPageWaitsForTheTable) {
    board->answer("GET /api/table", 503, "");
    start(60000, 50);
    WorldTableView view;
    ASSERT_TRUE(board->waitFor([](auto& r) { return countOf(r, "GET /api/table") >= 2; }));
    EXPECT_FALSE(client->view(view));
    board->answer("GET /api/table", 200, TABLE_BODY);
    ASSERT_TRUE(eventually([&] { return client->view(view); }));
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].name, "ace");
    EXPECT_EQ(view.outcome, "");
}

// A submission waits for its playback, up to WinHTTP's timeout: the next
// game's ticket and reports do not wait behind it.
TEST_F(BoardClientTest, ReportsAndTicketsDoNotWaitForASubmission) {
    board->hold("POST /api/runs");
    start();
    playAGame("FIRST");
    ASSERT_TRUE(board->waitFor([](auto& r) { return countOf(r, "POST /api/runs") == 1; }));
    waitForTicket();
    client->gameStarted();
    client->progress(60, 60);
    ASSERT_TRUE(board->waitFor(
        [](auto& r) { return countOf(r, R"(POST /api/progress {"ticket":"1.9.77.100.T","frame":60,)") == 2; }));
}

TEST_F(BoardClientTest, ReportsDoNotWaitForATicket) {
    start();
    waitForTicket();
    board->hold("POST /api/tickets");
    elapsed = 40000;
    BoardTicket ticket;
    EXPECT_FALSE(client->ticketForNextGame(ticket));
    ASSERT_TRUE(board->waitFor([](auto& r) { return countOf(r, "POST /api/tickets") == 2; }));
    client->gameStarted();
    client->progress(60, 60);
    ASSERT_TRUE(board->waitFor([](auto& r) { return countOf(r, "POST /api/progress") == 1; }));
}

// A board that takes every request and never answers: whatever the game's
// thread calls comes back at once, and the client lets the program end.
TEST_F(BoardClientTest, ABoardThatNeverAnswersHoldsNothingUp) {
    board->hold();
    start();
    ASSERT_TRUE(board->waitFor([](auto& r) { return !r.empty(); }));
    const auto began = std::chrono::steady_clock::now();
    BoardTicket ticket;
    WorldTableView view;
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_FALSE(client->ticketForNextGame(ticket));
        EXPECT_FALSE(client->view(view));
    }
    client->gameStarted();
    client->progress(60, 1);
    client->gameEnded(60, 1, "GAME");
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
}

// Every table period the table is read again with its last ETag: a 304 keeps
// the rows, a changed table replaces them.
TEST_F(BoardClientTest, ReadsTheTableAgainWithItsEtag) {
    board->answer("GET /api/table", 200, TABLE_BODY, "\"1\"");
    start(60000, 5);
    ASSERT_TRUE(board->waitFor([](auto& r) { return countOf(r, "GET /api/table if-none-match \"1\"") >= 2; }));
    WorldTableView view;
    ASSERT_TRUE(client->view(view));
    EXPECT_EQ(view.rows.size(), 1u) << "a 304 keeps the rows";
    board->answer("GET /api/table", 200, tableOf(1, 2), "\"2\"");
    ASSERT_TRUE(eventually([&] { return client->view(view) && view.rows.size() == 2; }));
    ASSERT_TRUE(board->waitFor([](auto& r) { return countOf(r, "GET /api/table if-none-match \"2\"") >= 1; }));
}

// The board placed the game 3rd of 3 as it took it; by the table read at once
// after (in full, whatever the last ETag) a 4th row came: the line says the
// place among the rows shown, and goes on following them.
TEST_F(BoardClientTest, TheLineOnTheLastGameSentFollowsTheRows) {
    board->answer("POST /api/runs", 201, R"({"id":13,"score":987,"place":3,"of":3})");
    start(60000, 5);
    ASSERT_TRUE(eventually([&] { return outcome() == ""; }));
    board->answer("GET /api/table", 200, tableOf(10, 4), "\"4\"");
    playAGame(replayFile(987));
    ASSERT_TRUE(eventually([&] { return outcome() == "sent: place 4 of 4"; }));
    const std::vector<std::string> seen = board->seenRequests();
    const auto sent = std::find(seen.begin(), seen.end(), "POST /api/runs");
    ASSERT_NE(sent, seen.end());
    EXPECT_EQ(*std::find_if(sent, seen.end(), [](auto& r) { return r.rfind("GET /api/table", 0) == 0; }),
              "GET /api/table")
        << "read in full after the answer";

    board->answer("GET /api/table", 200, tableOf(20, 100), "\"5\"");
    ASSERT_TRUE(eventually([&] { return outcome() == "sent: 987 points, below the top 100"; }));
}

// A game without points makes no row: it is neither kept nor sent, nor is one
// kept by an earlier version, and no line is said of it.
TEST_F(BoardClientTest, AGameWithoutPointsIsNeitherSentNorKept) {
    board->answer("POST /api/runs", 201, R"({"id":3,"score":5,"place":1,"of":1})");
    fs::create_directories(dir + "/unsent");
    std::ofstream(dir + "/unsent/" + std::to_string(NOW + 10) + "-1-1.qzr", std::ios::binary) << replayFile(0);
    start();
    playAGame(replayFile(0));
    ASSERT_TRUE(eventually([&] { return kept().empty(); }));
    EXPECT_EQ(outcome(), "");
    playAGame(replayFile(5));
    ASSERT_TRUE(eventually([&] { return outcome() == "sent: place 1 of 1"; }));
    EXPECT_EQ(board->sent(), std::vector<std::string>{replayFile(5)});
    EXPECT_TRUE(kept().empty());
}
