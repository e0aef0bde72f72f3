#include "board/TapeFacts.h"

#include "board/GameClock.h"
#include "replay/Tape.h"

#include <algorithm>
#include <cmath>

const TapeCheckpoint* TapeFacts::checkpointAt(int64_t frame) const {
    auto found = std::lower_bound(checkpoints.begin(), checkpoints.end(), frame,
                                  [](const TapeCheckpoint& c, int64_t f) { return c.frame < f; });
    return found != checkpoints.end() && found->frame == frame ? &*found : nullptr;
}

double calendarTolerance(double seconds) { return 1.5 + 0.002 * seconds; }

// The tape may not hold more than its header's frames, nor a checkpoint
// where none belongs: the facts stay as small as the game the header claims.
TapeFacts readTapeFacts(const Replay& replay, int32_t seed) {
    TapeFacts facts;
    GameClock clock(replay.header);
    TapeReader reader(replay.tape.data(), replay.tape.size());
    TapeRecord record{};
    int64_t frame = 1;
    const int64_t maxFrames = replay.header.frames;
    while (!facts.broken && reader.next(record)) {
        switch (record.tag) {
            case TapeTag::frame: facts.broken = ++frame > maxFrames; break;
            case TapeTag::calendar: {
                // The calendar is read as a level starts and every play step:
                // each reading is the seed plus the game's time, to the second.
                const double offset = static_cast<double>(static_cast<int32_t>(record.value)) - seed;
                facts.calendarRead = true;
                if (std::fabs(offset - clock.seconds()) > calendarTolerance(clock.seconds()))
                    facts.calendarFollowsClock = false;
                break;
            }
            case TapeTag::checkpoint:
                if (frame % CHECKPOINT_FRAMES != 0 || (!facts.checkpoints.empty() && facts.checkpoints.back().frame == frame))
                    facts.broken = true;
                else
                    facts.checkpoints.push_back({frame, record.hash, clock.seconds()});
                break;
            case TapeTag::counter: clock.read(record.value, true); break;
            case TapeTag::milliseconds: clock.read(record.value, false); break;
            default: break;
        }
    }
    facts.frames = frame;
    facts.seconds = clock.seconds();
    facts.broken = facts.broken || reader.broken();
    return facts;
}
