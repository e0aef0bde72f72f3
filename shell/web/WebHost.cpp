#include "shell/web/WebHost.h"

#include "game/ScoreFile.h"
#include "shell/web/BrowserYield.h"

#include <emscripten.h>

#include <ctime>

namespace {

// As storage.js names them: the game's table, the one kept in the browser's
// storage, and the kept one as this tab had it before bringing it in again.
constexpr char PLAYED_SCORES[] = "/play/score.dat";
constexpr char KEPT_SCORES[] = "/store/score.dat";
constexpr char BASE_SCORES[] = "/tmp/score.dat.base";

bool changedElsewhere = false;

bool sameTable(const ScoreRows& a, const ScoreRows& b) {
    for (int row = 0; row < HIGH_SCORE_ROWS; ++row)
        if (!sameRow(a[row], b[row])) return false;
    return true;
}

}  // namespace

// Called by the page, holding the browser's lock for the table, once the kept
// table is brought in from storage: the rows this tab saved since it last had
// it go into it, and the game plays on with the result. 1 when the kept table
// gained a row, so the page stores it and tells the other tabs.
extern "C" EMSCRIPTEN_KEEPALIVE int quarzoShareScores() {
    ScoreRows base, played, kept;
    readScoreFile(BASE_SCORES, base);
    readScoreFile(PLAYED_SCORES, played);
    readScoreFile(KEPT_SCORES, kept);
    const bool gained = mergeNewRows(base, played, kept);
    writeScoreFile(KEPT_SCORES, kept);
    writeScoreFile(PLAYED_SCORES, kept);
    if (!sameTable(played, kept)) changedElsewhere = true;
    return gained ? 1 : 0;
}

EM_JS(void, showPageMessageJs, (const char* text), { Module.quarzoMessage(UTF8ToString(text)); });

void showPageMessage(const char* text) { showPageMessageJs(text); }

// The calendar runs on visible time, so a hidden tab does not count towards the level's time.
WebHost::WebHost() : startTime(static_cast<int32_t>(std::time(nullptr))) {}

void WebHost::setKeyHeld(int virtualKey, bool isHeld) {
    if (virtualKey > 0 && virtualKey < static_cast<int>(held.size())) held[virtualKey] = isHeld;
}

bool WebHost::keyHeld(int virtualKey) {
    return virtualKey > 0 && virtualKey < static_cast<int>(held.size()) && held[virtualKey];
}

void WebHost::sleep(int milliseconds) { sleepVisible(milliseconds); }

int32_t WebHost::calendarTime() { return startTime + static_cast<int32_t>(visibleMilliseconds() / 1000); }

void WebHost::showError(const char* text) { showPageMessage(text); }

bool WebHost::scoreFileChangedElsewhere() {
    const bool changed = changedElsewhere;
    changedElsewhere = false;
    return changed;
}
