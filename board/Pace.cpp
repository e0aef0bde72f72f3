#include "board/Pace.h"

#include <algorithm>

namespace {

struct Anchor {
    int64_t frame;
    double claimed;   // the tape's clock at the report's frame
    double played;    // the time the play steps used up to it
    double credited;  // played, and the waits as far as they are believed
    double real;      // the board's clock when the report arrived
    bool inPlay;
};

constexpr char NO_REPORTS[] = "no progress reports reached the board during the game";
constexpr char SPARSE[] = "progress reports too far apart";
constexpr char NO_START[] = "no progress report from the game's first seconds";
constexpr char NO_END[] = "no progress report from the game's last seconds";
constexpr char LATE_START[] = "the game began too long after its ticket was issued";
constexpr char CLOCK_AHEAD[] = "the game's clock ran ahead of real time";
constexpr char FAST[] = "the game ran faster than real time";
constexpr char SLOW[] = "the game was hidden, paused or played slowly for too long";
constexpr char PAUSES[] = "the game was paused too often";
constexpr char LEVEL_TIMER[] = "the level timer did not keep to the game's clock";

// The reports that match the tape, the earliest of each frame. The playback
// stops at the game over, so the name entry's checkpoints have no time of
// their own: the game's whole time stands for them.
std::vector<Anchor> anchorsFor(const std::vector<ProgressReport>& reports, const TapeFacts& tape,
                               const PlaybackTime& time) {
    std::vector<Anchor> anchors;
    for (const ProgressReport& report : reports) {
        const TapeCheckpoint* checkpoint = tape.checkpointAt(report.frame);
        const TimedCheckpoint* timed = time.at(report.frame);
        if (!checkpoint || checkpoint->hash != report.checkpoint) continue;
        if (!timed && report.frame <= time.playEndFrame) continue;
        anchors.push_back({report.frame, checkpoint->seconds, timed ? timed->played : time.played,
                           timed ? timed->credited : time.credited, report.receivedMs / 1000.0,
                           report.frame <= time.playEndFrame});
    }
    std::sort(anchors.begin(), anchors.end(), [](const Anchor& a, const Anchor& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.real < b.real;
    });
    anchors.erase(std::unique(anchors.begin(), anchors.end(),
                              [](const Anchor& a, const Anchor& b) { return a.frame == b.frame; }),
                  anchors.end());
    return anchors;
}

// Each report's lag, the board's clock less the credited time, as the
// reports after it allow: the least of theirs.
std::vector<double> lowerEnvelope(const std::vector<Anchor>& inPlay) {
    std::vector<double> lags(inPlay.size());
    double least = 0;
    for (size_t i = inPlay.size(); i-- > 0;) {
        const double lag = inPlay[i].real - inPlay[i].credited;
        least = i + 1 == inPlay.size() ? lag : std::min(least, lag);
        lags[i] = least;
    }
    return lags;
}

// The tape's own clock never runs ahead of the board's: it cannot claim time
// that did not pass, so neither can the calendar that follows it. Time is
// counted from the earliest moment the first report's frame can have been
// reached.
bool claimedClockAhead(const std::vector<Anchor>& anchors, double firstReached, const PaceRules& rules) {
    for (const Anchor& anchor : anchors) {
        const double claimed = anchor.claimed - anchors.front().claimed;
        if (claimed - (anchor.real - firstReached) > rules.latency + rules.drift * claimed) return true;
    }
    return false;
}

bool spacedClosely(const std::vector<Anchor>& anchors, double spacing) {
    for (size_t i = 1; i < anchors.size(); ++i)
        if (anchors[i].credited - anchors[i - 1].credited > spacing) return false;
    return true;
}

// A lag that shrinks is a game that ran faster than the board's clock: time
// banked early for slow play later. A genuine lag shrinks only by a
// report's lateness.
bool ranFast(const std::vector<Anchor>& inPlay, const PaceRules& rules) {
    double most = -1e300;
    for (const Anchor& anchor : inPlay) {
        const double lag = anchor.real - anchor.credited + rules.drift * anchor.credited;
        if (most - lag > rules.latency) return true;
        most = std::max(most, lag);
    }
    return false;
}

std::string checkInPlay(const std::vector<Anchor>& inPlay, const std::vector<double>& lags, const PlaybackTime& time,
                        const PaceRules& rules, double issued) {
    if (time.played > rules.ends) {
        if (inPlay.empty()) return NO_REPORTS;
        if (inPlay.front().played > rules.ends) return NO_START;
        if (time.played - inPlay.back().played > rules.ends) return NO_END;
    }
    if (inPlay.empty()) return "";
    if (!spacedClosely(inPlay, rules.spacing)) return SPARSE;
    if (ranFast(inPlay, rules)) return FAST;
    if (lags.front() - issued > rules.startWindow) return LATE_START;
    const double spent = lags.back() - issued - rules.drift * inPlay.back().credited;
    if (spent > rules.hiddenAllowance + rules.latency) return SLOW;
    return "";
}

}  // namespace

std::string checkPace(const std::vector<ProgressReport>& reports, const TapeFacts& tape, const PlaybackTime& time,
                      const PaceRules& rules, int64_t ticketIssuedMs) {
    if (!time.levelTimerHeld) return LEVEL_TIMER;
    if (time.pauses > rules.maxPauses) return PAUSES;
    const std::vector<Anchor> all = anchorsFor(reports, tape, time);
    if (all.empty()) return NO_REPORTS;
    std::vector<Anchor> inPlay;
    for (const Anchor& anchor : all)
        if (anchor.inPlay) inPlay.push_back(anchor);
    const std::vector<double> lags = lowerEnvelope(inPlay);
    const double firstReached = inPlay.empty() || inPlay.front().frame != all.front().frame
                                    ? all.front().real
                                    : lags.front() + inPlay.front().credited;
    if (claimedClockAhead(all, firstReached, rules)) return CLOCK_AHEAD;
    return checkInPlay(inPlay, lags, time, rules, ticketIssuedMs / 1000.0);
}
