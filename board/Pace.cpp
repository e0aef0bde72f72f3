#include "board/Pace.h"

namespace {

struct Anchor {
    double game;  // the replay's clock at the report's frame
    double real;  // the board's clock when the report arrived
};

constexpr char NO_REPORTS[] = "no progress reports reached the board during the game";
constexpr char MISMATCH[] = "a progress report does not match the replay";
constexpr char SPARSE[] = "progress reports too far apart";
constexpr char SLOW[] = "the game ran slower than real time";
constexpr char FAST[] = "the game ran faster than real time";
constexpr char HIDDEN[] = "the tab was hidden for too long";

bool anchorsFor(const std::vector<ProgressReport>& reports, const TapeFacts& tape, std::vector<Anchor>& anchors) {
    for (const ProgressReport& report : reports) {
        const TapeCheckpoint* checkpoint = tape.checkpointAt(report.frame);
        if (!checkpoint || checkpoint->hash != report.checkpoint) return false;
        anchors.push_back({checkpoint->seconds, report.receivedMs / 1000.0});
    }
    return true;
}

bool spacedClosely(const std::vector<Anchor>& anchors, const TapeFacts& tape, double spacing) {
    double last = 0;
    for (const Anchor& anchor : anchors) {
        if (anchor.game - last > spacing) return false;
        last = anchor.game;
    }
    return tape.seconds - last <= spacing;
}

}  // namespace

// Between hidden gaps the reports form stretches in which the board's clock
// must keep step with the game's, within the network's wander and a small
// drift, measured from the stretch's first report so that nothing adds up.
// A report late beyond that opens a new stretch only when the game advanced
// no more than a hidden tab's moment since the report before (no frames run
// while hidden); then the time it stood still counts against the allowance.
std::string checkPace(const std::vector<ProgressReport>& reports, const TapeFacts& tape, const PaceRules& rules) {
    if (reports.empty()) return NO_REPORTS;
    std::vector<Anchor> anchors;
    if (!anchorsFor(reports, tape, anchors)) return MISMATCH;

    size_t start = 0;
    double hidden = 0;
    int gaps = 0;
    for (size_t i = 1; i < anchors.size(); ++i) {
        const double game = anchors[i].game - anchors[start].game;
        const double deviation = (anchors[i].real - anchors[start].real) - game;
        const double tolerance = rules.latency + rules.drift * game;
        if (deviation < -tolerance) return FAST;
        if (deviation <= tolerance) continue;
        const double step = anchors[i].game - anchors[i - 1].game;
        if (step > rules.gapGame) return SLOW;
        hidden += (anchors[i].real - anchors[i - 1].real) - step;
        ++gaps;
        start = i;
    }
    if (!spacedClosely(anchors, tape, rules.spacing)) return SPARSE;
    if (hidden > rules.hiddenAllowance || gaps > rules.maxGaps) return HIDDEN;
    return "";
}

bool reportedAheadOfTime(const ProgressReport& first, int64_t frame, int64_t nowMs) {
    constexpr int64_t framesPerSecond = 60;
    constexpr int64_t slackMs = 10000;
    return (frame - first.frame) * 1000 / (2 * framesPerSecond) > nowMs - first.receivedMs + slackMs;
}
