#include "board/TapeFacts.h"

#include "board/AtFrame.h"
#include "board/GameClock.h"
#include "replay/Tape.h"

#include <algorithm>

const TapeCheckpoint* TapeFacts::checkpointAt(int64_t frame) const { return atFrame(checkpoints, frame); }

double calendarTolerance(double seconds) { return 1.5 + 0.002 * seconds; }

namespace {

// Calendar readings lie between two clock readings (a level reads it after
// its fades, before its announcement, with no clock read between): each must
// be the seed plus a time from the earlier reading to the later one, within
// the second it straddles.
class CalendarWindow {
public:
    explicit CalendarWindow(int32_t seed) : seed(seed) {}

    void calendar(int64_t value, double clockNow) {
        const double offset = static_cast<double>(static_cast<int32_t>(value)) - seed;
        read = true;
        if (offset < clockNow - calendarTolerance(clockNow)) follows = false;
        latest = pending ? std::max(latest, offset) : offset;
        pending = true;
    }
    void clock(double clockNow) {
        if (pending && latest > clockNow + calendarTolerance(clockNow)) follows = false;
        pending = false;
    }
    bool wasRead() const { return read; }
    bool followsClock() const { return follows; }

private:
    int32_t seed;
    double latest = 0;
    bool pending = false;
    bool read = false;
    bool follows = true;
};

}  // namespace

// The tape may not hold more than its header's frames, nor a checkpoint
// where none belongs: the facts stay as small as the game the header claims.
TapeFacts readTapeFacts(const Replay& replay, int32_t seed) {
    TapeFacts facts;
    GameClock clock(replay.header);
    CalendarWindow calendar(seed);
    TapeReader reader(replay.tape.data(), replay.tape.size(), replay.header.formatVersion);
    TapeRecord record{};
    int64_t frame = 1;
    const int64_t maxFrames = replay.header.frames;
    while (!facts.broken && reader.next(record)) {
        switch (record.tag) {
            case TapeTag::frame: facts.broken = ++frame > maxFrames; break;
            case TapeTag::calendar: calendar.calendar(record.value, clock.seconds()); break;
            case TapeTag::checkpoint:
                if (frame % CHECKPOINT_FRAMES != 0 ||
                    (!facts.checkpoints.empty() && facts.checkpoints.back().frame == frame))
                    facts.broken = true;
                else
                    facts.checkpoints.push_back({frame, record.hash, clock.seconds()});
                break;
            case TapeTag::counter:
            case TapeTag::milliseconds:
                clock.read(record.value, record.tag == TapeTag::counter);
                calendar.clock(clock.seconds());
                break;
            default: break;
        }
    }
    calendar.clock(clock.seconds());
    facts.frames = frame;
    facts.seconds = clock.seconds();
    facts.calendarRead = calendar.wasRead();
    facts.calendarFollowsClock = calendar.followsClock();
    facts.broken = facts.broken || reader.broken() || clock.readBack();
    return facts;
}
