#include "board/Pace.h"

namespace {

struct Anchor {
    int64_t frame;
    double claimed;   // the tape's clock at the report's frame
    double played;    // the time the play steps used up to it
    double credited;  // played, and the waits as far as they are believed
    double real;      // the board's clock when the report arrived
};

constexpr char NO_REPORTS[] = "no progress reports reached the board during the game";
constexpr char MISMATCH[] = "a progress report does not match the replay";
constexpr char SPARSE[] = "progress reports too far apart";
constexpr char NO_START[] = "no progress report from the game's first seconds";
constexpr char NO_END[] = "no progress report from the game's last seconds";
constexpr char SLOW[] = "the game ran slower than real time";
constexpr char FAST[] = "the game ran faster than real time";
constexpr char HIDDEN[] = "the game was hidden or paused for too long";

// The playback stops at the game over, so the name entry's checkpoints have
// no time of their own: the game's whole time stands for them.
bool anchorsFor(const std::vector<ProgressReport>& reports, const TapeFacts& tape, const PlaybackTime& time,
                std::vector<Anchor>& anchors) {
    for (const ProgressReport& report : reports) {
        const TapeCheckpoint* checkpoint = tape.checkpointAt(report.frame);
        const TimedCheckpoint* timed = time.at(report.frame);
        if (!checkpoint || checkpoint->hash != report.checkpoint) return false;
        if (!timed && report.frame <= time.playEndFrame) return false;
        anchors.push_back({report.frame, checkpoint->seconds, timed ? timed->played : time.played,
                           timed ? timed->credited : time.credited, report.receivedMs / 1000.0});
    }
    return true;
}

// The tape's own clock never runs ahead of the board's: it cannot claim time
// that did not pass, so neither can the calendar that follows it.
bool claimedClockAhead(const std::vector<Anchor>& anchors, const PaceRules& rules) {
    for (const Anchor& anchor : anchors) {
        const double claimed = anchor.claimed - anchors.front().claimed;
        if (claimed - (anchor.real - anchors.front().real) > rules.latency + rules.drift * claimed) return true;
    }
    return false;
}

bool spacedClosely(const std::vector<Anchor>& anchors, double spacing) {
    for (size_t i = 1; i < anchors.size(); ++i)
        if (anchors[i].credited - anchors[i - 1].credited > spacing) return false;
    return true;
}

// Between gaps the reports form stretches in which the board's clock must
// keep step with the credited time, within the network's wander and a small
// drift, measured from the stretch's first report so that nothing adds up.
// A report late beyond that opens a new stretch only when the game advanced
// no more than a moment since the report before (a hidden tab runs no
// frames; a pause runs none of the rules' time); the time that stood still
// counts against the allowance.
std::string checkStretches(const std::vector<Anchor>& anchors, const PaceRules& rules) {
    size_t start = 0;
    double away = 0;
    int gaps = 0;
    for (size_t i = 1; i < anchors.size(); ++i) {
        const double game = anchors[i].credited - anchors[start].credited;
        const double deviation = (anchors[i].real - anchors[start].real) - game;
        const double tolerance = rules.latency + rules.drift * game;
        if (deviation < -tolerance) return FAST;
        if (deviation <= tolerance) continue;
        const double step = anchors[i].credited - anchors[i - 1].credited;
        if (step > rules.gapGame) return SLOW;
        away += (anchors[i].real - anchors[i - 1].real) - step;
        ++gaps;
        start = i;
    }
    if (away > rules.hiddenAllowance || gaps > rules.maxGaps) return HIDDEN;
    return "";
}

}  // namespace

std::string checkPace(const std::vector<ProgressReport>& reports, const TapeFacts& tape, const PlaybackTime& time,
                      const PaceRules& rules, int64_t ticketIssuedMs) {
    (void)ticketIssuedMs;
    if (reports.empty()) return NO_REPORTS;
    std::vector<Anchor> all;
    if (!anchorsFor(reports, tape, time, all)) return MISMATCH;
    if (claimedClockAhead(all, rules)) return FAST;

    // Only play is timed: after the game over the name is typed at leisure.
    std::vector<Anchor> inPlay;
    for (const Anchor& anchor : all)
        if (anchor.frame <= time.playEndFrame) inPlay.push_back(anchor);
    if (time.played > rules.ends) {
        if (inPlay.empty()) return NO_REPORTS;
        if (inPlay.front().played > rules.ends) return NO_START;
        if (time.played - inPlay.back().played > rules.ends) return NO_END;
    }
    if (!spacedClosely(inPlay, rules.spacing)) return SPARSE;
    return checkStretches(inPlay, rules);
}

bool reportedAheadOfTime(const ProgressReport& first, int64_t frame, int64_t nowMs) {
    constexpr int64_t framesPerSecond = 60;
    constexpr int64_t slackMs = 10000;
    return (frame - first.frame) * 1000 / (2 * framesPerSecond) > nowMs - first.receivedMs + slackMs;
}
