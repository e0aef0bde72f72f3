#include "board/TapeFacts.h"

#include "replay/Tape.h"

#include <algorithm>

namespace {

// The game's clock: the performance counter, or the millisecond clock
// (which wraps at 2^32) where the recording machine had no counter.
class GameClock {
public:
    explicit GameClock(const ReplayHeader& header) : frequency(header.counterFrequency), last(header.startCounter) {}

    void read(const TapeRecord& record) {
        // The difference wraps as the tape's numbers do: a crafted tape may hold any two readings.
        const int64_t difference =
            static_cast<int64_t>(static_cast<uint64_t>(record.value) - static_cast<uint64_t>(last));
        if (frequency > 0 && record.tag == TapeTag::counter) {
            elapsed += static_cast<double>(difference) / static_cast<double>(frequency);
            last = record.value;
        } else if (frequency <= 0 && record.tag == TapeTag::milliseconds) {
            elapsed += static_cast<uint32_t>(difference) / 1000.0;
            last = record.value;
        }
    }
    double seconds() const { return elapsed; }

private:
    int64_t frequency;
    int64_t last;
    double elapsed = 0;
};

}  // namespace

const TapeCheckpoint* TapeFacts::checkpointAt(int64_t frame) const {
    auto found = std::lower_bound(checkpoints.begin(), checkpoints.end(), frame,
                                  [](const TapeCheckpoint& c, int64_t f) { return c.frame < f; });
    return found != checkpoints.end() && found->frame == frame ? &*found : nullptr;
}

TapeFacts readTapeFacts(const Replay& replay) {
    TapeFacts facts;
    GameClock clock(replay.header);
    TapeReader reader(replay.tape.data(), replay.tape.size(), replay.header.formatVersion);
    TapeRecord record{};
    int64_t frame = 1;
    while (reader.next(record)) {
        switch (record.tag) {
            case TapeTag::frame: ++frame; break;
            case TapeTag::calendar:
                if (!facts.firstCalendar) facts.firstCalendar = static_cast<int32_t>(record.value);
                break;
            case TapeTag::checkpoint: facts.checkpoints.push_back({frame, record.hash, clock.seconds()}); break;
            default: clock.read(record); break;
        }
    }
    facts.frames = frame;
    facts.seconds = clock.seconds();
    facts.broken = reader.broken();
    return facts;
}
