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
#include "replay/Rules.h"
#include "shell/scripted/ScriptedHost.h"
#include "tests/board/support/SubmittedGame.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <set>

namespace {

constexpr double FRAME = 1.0 / 60;
constexpr int64_t START_MS = 1800000000000;
constexpr char ADDRESS[] = "192.0.2.7";
using submitted::MAX_FRAMES;
using submitted::WORKER_MEMORY;
const std::string FIRING = submitted::firingScript();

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
    int clockBackEvery = 0;  // play steps between readings of the clock half a second back; 0 for none
    int ticksPerTick = 1;    // gdi: level timer ticks the tape shows for each of the timer's
    std::function<double(int64_t frame)> reportLate = [](int64_t) { return 0.0; };
    double real = 0;  // the player's real time since the game began, kept by the test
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
        if (clockBackEvery > 0 && game->state == STATE_PLAY && ++playSteps % clockBackEvery == 0) clock.advance(-0.5);
    }
    // The tape's time spent paused in the step that ended.
    double pausedThisStep() const { return pauseStart < 0 ? 0 : clock.seconds() - pauseStart; }

private:
    FakeClock& clock;
    int playPolls = 0;
    int playSteps = 0;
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
    void startBoard(const std::string& program, int64_t ticketLifetimeSeconds = 1800) {
        board.reset();
        verifier = std::make_unique<Verifier>(VerifierSettings{program, dir, 1, 4, WORKER_MEMORY});
        BoardSettings settings;
        settings.key = std::string(32, 'k');
        settings.ticketLifetimeSeconds = ticketLifetimeSeconds;
        settings.picturesHash = hashPictures(dir + "/gfx");
        board = std::make_unique<Board>(*storage, *verifier, settings, [this] { return nowMs; });
    }
    void TearDown() override {
        board.reset();
        verifier.reset();
        storage.reset();
        std::filesystem::remove_all(dir);
    }

    // Plays a game under a fresh ticket the way the script makes the page (or
    // quarzo-gdi) play it, reporting every checkpoint as it is reached (and
    // the network delivers it); the board's clock moves as the player's real
    // time does.
    Sent playUnderTicket(const std::function<void(PageScript&)>& script, int64_t titleMs = 0,
                         Build build = Build::ddraw) {
        const nlohmann::json ticket = nlohmann::json::parse(board->issueTicket(ADDRESS).body);
        nowMs += titleMs;  // the title shows that long before Space
        const int64_t startMs = nowMs;
        Sent sent;
        FakeClock clock;
        ScriptedHost scripted(clock, FRAME);
        std::vector<ScriptEvent> events;
        std::string error;
        parseScript(FIRING, events, error);
        scripted.setScript(events);
        PageScript page(scripted, clock);
        script(page);
        ReplayRecorder recorder(page, clock);
        const std::string cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        Game game(build, recorder.host(), recorder.clock(), [build] { return new SoftSurfaceTable(build); });
        page.game = &game;
        recorder.attach(game);
        recorder.describe(hashPictures("gfx"), "1.1", build == Build::gdi ? REPLAY_PROGRAM_GDI : REPLAY_PROGRAM_WEB);
        // gdi's level timer ticks where the game waits and between frame steps, as its window's thread would.
        const auto tick = [&] {
            for (int i = 0; i < page.ticksPerTick; ++i) recorder.levelTimerTick();
        };
        scripted.onWait = [&] { scripted.deliverTimerTicks(tick); };
        recorder.runUnderTicket(ticket["ticket"], ticket["seed"]);
        EXPECT_EQ(game.initialise(), startedResult(build));
        static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);  // as the board plays it
        clock.setStep(FRAME);
        uint32_t reported = 0;
        std::vector<std::pair<int64_t, nlohmann::json>> inFlight;  // reports and when they arrive
        const auto deliver = [&](bool all) {
            for (auto it = inFlight.begin(); it != inFlight.end();) {
                if (!all && it->first > nowMs) {
                    ++it;
                    continue;
                }
                // It arrived when due, though the test learns of it after the step.
                const int64_t now = nowMs;
                nowMs = it->first;
                sent.reportAnswers.insert(board->progress(it->second.dump(), ADDRESS).status);
                nowMs = now;
                it = inFlight.erase(it);
            }
        };
        for (int64_t frame = 0; frame < MAX_FRAMES && !recorder.gameEnded(); ++frame) {
            scripted.deliverKeys(game);
            page.stepBegins();
            recorder.beginFrame();
            const double before = clock.seconds();
            game.frameStep();
            if (clock.seconds() == before) clock.advance(FRAME);
            recorder.endFrame();
            if (build == Build::gdi) scripted.deliverTimerTicks(tick);
            const double paused = page.pausedThisStep();
            page.real +=
                std::max(0.0, page.speed * (clock.seconds() - before - paused)) + (paused > 0 ? page.pauseReal : 0);
            nowMs = startMs + static_cast<int64_t>(page.real * 1000);
            if (recorder.recording() && recorder.checkpointFrame() > reported) {
                reported = recorder.checkpointFrame();
                char hash[17];
                std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(recorder.checkpointHash()));
                const nlohmann::json report = {{"ticket", ticket["ticket"]}, {"frame", reported}, {"checkpoint", hash}};
                inFlight.push_back({nowMs + static_cast<int64_t>(page.reportLate(reported) * 1000), report});
            }
            deliver(false);
        }
        nowMs = std::max(nowMs, inFlight.empty() ? nowMs : inFlight.back().first);
        deliver(true);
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

// Half a minute paused; a display at 30 Hz, whose fades before the first
// level take 3.4 s in which no clock is read; reports up to 5 s late, the
// first among them; and a quarzo-gdi game, its level timer ticking.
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
    answer = submit(playUnderTicket([](PageScript& page) {
        page.reportLate = [](int64_t frame) { return frame == 60 ? 5.0 : static_cast<double>(frame / 60 % 5); };
    }));
    EXPECT_EQ(answer.status, 201) << answer.body;
    answer = submit(playUnderTicket([](PageScript&) {}, 0, Build::gdi));
    EXPECT_EQ(answer.status, 201) << answer.body;
}

// Half speed, and in a short F8 pause every second of play the clock is moved
// on by what the play lost; or the pause held again at its first poll, its
// sleeps shown on the tape and skipped in real time. The playback matches,
// the rules never used the time the pauses claim, and a pause is credited
// nothing: what the slow play took beyond the game's time is refused, and so
// are more pauses than the allowance counts.
TEST_F(SubmittedGames, SlowMotionBoughtWithPausesIsRefused) {
    struct Case {
        const char* what;
        double claim;
        int maxPauses;
        const char* reason;
    };
    const Case cases[] = {
        {"a second claimed every second", 1.0, 1000000, "the game was paused too often"},
        {"the sleeps claimed, thirty times", 0.0, 30, "the game was hidden, paused or played slowly for too long"},
    };
    for (const Case& c : cases) {
        const Answer answer = submit(playUnderTicket([&](PageScript& page) {
            page.speed = 2;
            page.pauseEvery = 60;
            page.maxPauses = c.maxPauses;
            page.pauseLength = [&](double) { return c.claim; };
            page.pauseReal = 0;
        }));
        EXPECT_EQ(answer.status, 400) << c.what;
        EXPECT_EQ(errorOf(answer), c.reason) << c.what;
    }
}

// The page's clock read half a second back every second of play: the rules
// run backwards on those steps. No genuine clock reads back.
TEST_F(SubmittedGames, AClockThatReadsBackIsRefused) {
    const Answer answer = submit(playUnderTicket([](PageScript& page) {
        page.speed = 2;
        page.clockBackEvery = 60;
    }));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(errorOf(answer), "damaged tape");
}

// quarzo-gdi's level timer withheld (a level as long as the player likes) or
// ticking ten times a second (levels ended, and the pile cleared, at will).
TEST_F(SubmittedGames, ALevelTimerOffTheClockIsRefused) {
    for (const int ticks : {0, 10}) {
        const Answer answer =
            submit(playUnderTicket([&](PageScript& page) { page.ticksPerTick = ticks; }, 0, Build::gdi));
        EXPECT_EQ(answer.status, 400) << ticks;
        EXPECT_EQ(errorOf(answer), "the level timer did not keep to the game's clock") << ticks;
    }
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

// A ticket of 90 s, a game of several minutes begun a minute after it was
// issued: sent after the expiry, within the grace, it is accepted; a game
// that never reported before the expiry is not. Nor is one begun minutes
// after its ticket: the seed it plays was known that long.
TEST_F(SubmittedGames, AGameBegunBeforeItsTicketExpiredMaySendAfter) {
    startBoard(QUARZO_BOARD, 90);
    const int64_t issued = nowMs;
    const Sent late = playUnderTicket([](PageScript&) {}, 60 * 1000);
    EXPECT_GT(late.endMs, issued + 90 * 1000) << "the game outlasts its ticket";
    EXPECT_EQ(late.reportAnswers, std::set<int>{204});
    EXPECT_EQ(submit(late).status, 201);

    const Sent tooLate = playUnderTicket([](PageScript&) {}, 100 * 1000);
    EXPECT_EQ(tooLate.reportAnswers, std::set<int>{409});
    Answer answer = submit(tooLate);
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(errorOf(answer), "ticket expired");

    startBoard(QUARZO_BOARD, 1800);
    answer = submit(playUnderTicket([](PageScript&) {}, 150 * 1000));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(errorOf(answer), "the game began too long after its ticket was issued");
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
