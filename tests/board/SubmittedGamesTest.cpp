// Games sent under real tickets to the board (its own Board with a clock the
// test moves, the time check on, its worker playing them back): forgeries a
// page script can make, recorded as the script would record them, beside the
// genuine games they imitate; a long game sent after its ticket expired; and
// a board that cannot play a game now.

#include "board/Board.h"
#include "game/ForwardingHost.h"
#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PackedFile.h"
#include "replay/PicturesHash.h"
#include "replay/Recorder.h"
#include "shell/scripted/ScriptedHost.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <set>

namespace {

constexpr double FRAME = 1.0 / 60;
// An idle ship loses its lives within a few levels, whatever the ticket's seed.
constexpr int64_t MAX_FRAMES = 60 * 60 * 60;
constexpr int64_t START_MS = 1800000000000;
constexpr char ADDRESS[] = "192.0.2.7";
// A worker built with AddressSanitizer reserves terabytes of address space
// for its shadow memory: no limit on it there.
#ifdef __SANITIZE_ADDRESS__
constexpr uint64_t WORKER_MEMORY = ~0ull;
#else
constexpr uint64_t WORKER_MEMORY = 1ull << 30;
#endif

// What a script in the page can do to the game: slow its clock, pause it,
// answer the calendar its own way. It sits below the recorder, where the
// page's clock and calendar are.
class PageScript final : public ForwardingHost {
public:
    PageScript(ScriptedHost& host, FakeClock& clock) : ForwardingHost(host), clock(clock) {}

    double speed = 1;    // real seconds per second the game's clock shows
    int pauseEvery = 0;  // play steps between F8 taps; 0 for none
    int maxPauses = 1000000;
    // What the tape's clock shows for a pause, given how far the tape's
    // clock is behind the player's real time when it begins.
    std::function<double(double behind)> pauseLength;
    double pauseReal = 0.1;  // how long a pause really lasts
    double real = 0;         // the player's real time since the game began, kept by the test
    std::function<int32_t(int32_t calendar, const Game&)> calendar = [](int32_t c, const Game&) { return c; };
    const Game* game = nullptr;

    double pausedOnTape = 0;  // in the step under way
    int pauses = 0;

    bool keyHeld(int virtualKey) override {
        if (virtualKey != 0x77 || pauseEvery == 0) return ForwardingHost::keyHeld(virtualKey);  // F8
        if (game->state == STATE_PAUSED) return clock.seconds() - pauseStart >= pauseClaim;
        if (++playPolls % pauseEvery != 0 || pauses == maxPauses) return false;
        pauseStart = clock.seconds();
        pauseClaim = pauseLength(real - (clock.seconds() - clockAtStart));
        ++pauses;
        return true;
    }
    int32_t calendarTime() override { return calendar(ForwardingHost::calendarTime(), *game); }

    FakeClock& pageClock() { return clock; }
    void stepBegins() {
        if (clockAtStart < 0) clockAtStart = clock.seconds();
        pauseStart = -1;
    }
    // The tape's time spent paused in the step that ended.
    double pausedThisStep() const { return pauseStart < 0 ? 0 : clock.seconds() - pauseStart; }

private:
    FakeClock& clock;
    int playPolls = 0;
    double pauseStart = -1;
    double pauseClaim = 0;
    double clockAtStart = -1;
};

struct Sent {
    std::vector<uint8_t> file;
    int64_t endMs = 0;
    std::set<int> reportAnswers;
};

class SubmittedGames : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-board-games");
        ASSERT_TRUE(writeTestAssets(dir));
        storage = std::make_unique<Storage>(openDatabase("sqlite::memory:"));
        startBoard(QUARZO_BOARD);
    }
    void startBoard(const std::string& program) {
        board.reset();
        verifier = std::make_unique<Verifier>(VerifierSettings{program, dir, 1, 4, WORKER_MEMORY});
        BoardSettings settings;
        settings.key = std::string(32, 'k');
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

    // Plays a game under a fresh ticket the way the script makes the page
    // play it, reporting every checkpoint as it is reached; the board's clock
    // moves as the player's real time does.
    Sent playUnderTicket(const std::function<void(PageScript&)>& script, int64_t titleMs = 0) {
        const nlohmann::json ticket = nlohmann::json::parse(board->issueTicket(ADDRESS).body);
        nowMs += titleMs;  // the title shows that long before Space
        const int64_t startMs = nowMs;
        Sent sent;
        FakeClock clock;
        ScriptedHost scripted(clock, FRAME);
        std::vector<ScriptEvent> events;
        std::string error;
        parseScript("15 down space\n16 up space\n", events, error);
        scripted.setScript(events);
        PageScript page(scripted, clock);
        script(page);
        ReplayRecorder recorder(page, clock);
        const std::string cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        Game game(Build::ddraw, recorder.host(), recorder.clock(), [] { return new SoftSurfaceTable(Build::ddraw); });
        page.game = &game;
        recorder.attach(game);
        recorder.describe(hashPictures("gfx"), "1.1", REPLAY_PROGRAM_WEB);
        recorder.runUnderTicket(ticket["ticket"], ticket["seed"]);
        EXPECT_EQ(game.initialise(), 0);
        static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);  // as the board plays it
        clock.setStep(FRAME);
        uint32_t reported = 0;
        for (int64_t frame = 0; frame < MAX_FRAMES && !recorder.gameEnded(); ++frame) {
            scripted.deliverKeys(game);
            page.stepBegins();
            recorder.beginFrame();
            const double before = clock.seconds();
            game.frameStep();
            if (clock.seconds() == before) clock.advance(FRAME);
            recorder.endFrame();
            const double paused = page.pausedThisStep();
            page.real += page.speed * (clock.seconds() - before - paused) + (paused > 0 ? page.pauseReal : 0);
            nowMs = startMs + static_cast<int64_t>(page.real * 1000);
            if (recorder.recording() && recorder.checkpointFrame() > reported) {
                reported = recorder.checkpointFrame();
                char hash[17];
                std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(recorder.checkpointHash()));
                const nlohmann::json report = {{"ticket", ticket["ticket"]}, {"frame", reported}, {"checkpoint", hash}};
                sent.reportAnswers.insert(board->progress(report.dump(), ADDRESS).status);
            }
        }
        std::filesystem::current_path(cwd);
        EXPECT_TRUE(recorder.gameEnded()) << "the game did not end";
        sent.file = writeReplay(recorder.take());
        sent.endMs = nowMs;
        return sent;
    }

    Answer submit(const Sent& sent) {
        const std::string body(sent.file.begin(), sent.file.end());
        return board->submit(body, ADDRESS);
    }

    std::string dir;
    int64_t nowMs = START_MS;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Verifier> verifier;
    std::unique_ptr<Board> board;
};

std::string errorOf(const Answer& answer) {
    const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "";
}

// Half a minute paused; and a display at 30 Hz, whose fades before the
// first level take 3.4 s in which no clock is read.
TEST_F(SubmittedGames, GenuineGamesAreAccepted) {
    Answer answer = submit(playUnderTicket([](PageScript& page) {
        page.pauseEvery = 1500;
        page.maxPauses = 1;
        page.pauseLength = [](double) { return 30.0; };
        page.pauseReal = 30.0;
    }));
    EXPECT_EQ(answer.status, 201) << answer.body;
    FakeClock* pageClock = nullptr;
    answer = submit(playUnderTicket([&](PageScript& page) {
        pageClock = &page.pageClock();
        // The first reading is the recorder's own, as the game starts; the second the level's.
        page.calendar = [&, readings = 0](int32_t c, const Game&) mutable {
            if (++readings != 2) return c;
            pageClock->advance(3.4);
            return c + 3;
        };
    }));
    EXPECT_EQ(answer.status, 201) << answer.body;
}

// Half speed, and in a short F8 pause every second of play the clock is moved
// on by what the play lost: the tape's clock keeps step with the board's,
// the playback matches, and the rules never used the time the pauses claim.
TEST_F(SubmittedGames, SlowMotionPaidBackInPausesIsRefused) {
    const Answer answer = submit(playUnderTicket([](PageScript& page) {
        page.speed = 2;
        page.pauseEvery = 60;
        page.pauseLength = [](double) { return 1.0; };
    }));
    EXPECT_EQ(answer.status, 400);
    // The stretches it plays slowly are too long, or the pauses that would excuse them.
    EXPECT_TRUE(errorOf(answer) == "the game ran slower than real time" ||
                errorOf(answer) == "the game was hidden or paused for too long")
        << errorOf(answer);
}

// The second level seeded from a second searched offline; a calendar that
// stands still so the level lasts longer. Both play back exactly.
TEST_F(SubmittedGames, ACalendarOfThePlayersChoosingIsRefused) {
    const char* reason = "the game's calendar does not follow the ticket's seed and the game's clock";
    Answer answer = submit(playUnderTicket([](PageScript& page) {
        page.calendar = [](int32_t c, const Game& game) {
            return game.level == 2 && game.state == STATE_NEXT_LEVEL ? 12345 : c;
        };
    }));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(errorOf(answer), reason);
    answer = submit(playUnderTicket([](PageScript& page) {
        // From 5 s into the first level the calendar stands still for 30 s, then runs on 30 s behind.
        page.calendar = [start = 0](int32_t c, const Game& game) mutable {
            if (start == 0 && game.state == STATE_PLAY) start = c + 5;
            if (start == 0 || c < start) return c;
            return c < start + 30 ? start : c - 30;
        };
    }));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(errorOf(answer), reason);
}

// Half an hour's ticket, a game of several minutes begun a minute before it
// expired: sent after, within the grace, it is accepted; a game that never
// reported before the expiry is not.
TEST_F(SubmittedGames, AGameBegunBeforeItsTicketExpiredMaySendAfter) {
    const int64_t issued = nowMs;
    const Sent late = playUnderTicket([](PageScript&) {}, 29 * 60 * 1000);
    EXPECT_GT(late.endMs, issued + 30 * 60 * 1000) << "the game outlasts its ticket";
    EXPECT_EQ(late.reportAnswers, std::set<int>{204});
    EXPECT_EQ(submit(late).status, 201);

    const Sent tooLate = playUnderTicket([](PageScript&) {}, 31 * 60 * 1000);
    EXPECT_EQ(tooLate.reportAnswers, std::set<int>{409});
    const Answer answer = submit(tooLate);
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(errorOf(answer), "ticket expired");
}

// The board's own trouble is never the player's: no worker could run, so
// the game is kept by the page and sent again.
TEST_F(SubmittedGames, ABoardThatCannotPlayAnswers503) {
    const Sent genuine = playUnderTicket([](PageScript&) {});
    startBoard(dir + "/no-such-program");
    const Answer answer = submit(genuine);
    EXPECT_EQ(answer.status, 503);
    EXPECT_GT(answer.retryAfter, 0);
    startBoard(QUARZO_BOARD);
    EXPECT_EQ(submit(genuine).status, 201);
}

}  // namespace
